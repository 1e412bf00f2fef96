// What the host's two modes share: the settings and error managers, the user's identity and its
// password check, the loaded module, the menu on a runtime thread of its own, what thread 1 hears
// from it, and the orderly end.
//
// Order of use, on thread 1 (the thread that made the Session):
//   Session s(options);                     settings, error manager, folders; nothing loaded yet
//   s.Login(user, password)                 checked against the users file; sets the GLO: identity
//   rt::SetDisplay(...)                     the mode's display, before the module starts
//   s.Load()                                dlopen, the three entry points, TULVA:INIT
//   s.StartMenu()                           TULVA:TREEAPP on its own runtime thread
//   for each event of thread 1: s.Handle(event)   (headless: rt::WaitEvent; desktop: the wake
//                                                  handler and rt::TakePending)
//   s.Finish(bound)                         rt::Shutdown, TULVA:KILL; returns the exit code
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/events.h"
#include "runtime/threads.h"
#include "suite/menu_host.h"

class ErrorClass;
class INIClass;

namespace host {

struct Places;
struct SettingsFile;

// The exit codes of the host's own failures; otherwise the process exits with the menu's response.
namespace Exit {
constexpr int Usage = 64;        // a bad option or a bad script line
constexpr int LoginRefused = 77; // wrong user or password, or an unusable users file
constexpr int NotAdmitted = 77;  // the security service does not admit the user to the menu
constexpr int Unavailable = 69;  // the module or one of its entry points is missing; no desktop
constexpr int RunFailed = 70;    // a box nobody answered, a bound passed, a thread left running
// 128 + the signal's number: SIGTERM (143) or SIGINT (130) ended the run
}  // namespace Exit

// A settings file or a folder of programs that someone else could have written: refused, as an
// untrusted users file is (Exit::LoginRefused).
class Untrusted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Event posted to the menu's thread to show the menu again.
constexpr rt::EventCode ShowMenuEvent = MenuHost::ShowMenuEvent;

struct Options {
  std::filesystem::path settings;         // empty: the demonstration settings
  std::optional<std::string> user;        // --user
  std::optional<std::string> group;       // --group
  std::optional<std::string> company;     // --company
  std::filesystem::path modules;          // empty: where the modules are found by default
};

struct Identity {
  std::string user;
  std::string group;
  std::string company;
};

// A running procedure's thread, as the frame lists it.
struct Procedure {
  rt::ThreadNumber thread = 0;
  std::string name;     // the exported name ("DUNF:SLCHEPA"), or the name given to the start
  std::string caption;  // what the person chose it by ("Plan de Accion"); empty when nothing was
  // What every display shows of it: "Plan de Accion (DUNF:SLCHEPA)", the name alone without a caption.
  std::string Title() const { return rt::ProcedureTitle(caption, name); }
  friend bool operator==(const Procedure&, const Procedure&) = default;
};

// What an event of thread 1 meant to the session.
struct Happening {
  enum class Kind {
    None,              // not the session's: the mode may use it
    MenuStarted,       // notify code 1
    ProcedureLaunched, // notify code 2; `thread` is its parameter (0 when the menu only hid itself)
    ThreadEnded,       // a runtime thread other than the menu's has ended
    MenuEnded,         // the menu's thread has ended: time to Finish
  } kind = Kind::None;
  rt::ThreadNumber thread = 0;
  bool menuShownAgain = false;  // the session posted ShowMenuEvent in answer
};

class Session {
 public:
  // Reads the settings (paths.h: in the build tree `--settings` or else the demonstration settings
  // beside the host; installed, `--settings`, the user's, the machine's and the package's
  // defaults, nearest first) and makes the error manager. Throws std::runtime_error, in Spanish,
  // when a settings file cannot be read or none is there, and Untrusted when one is not the
  // caller's or root's or others could change it (trust.h).
  explicit Session(Options options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  ErrorClass& Errors();
  INIClass& Settings();
  const std::filesystem::path& SettingsPath() const;
  // The users file that the settings name ([Usuarios] Archivo), relative to the folder of the
  // settings file that gives the key.
  std::filesystem::path UsersFile() const;
  // The settings files looked in, nearest first, and the user's folders (paths.h).
  const Places& SettingsPlaces() const;
  // The settings file that gives a key; nothing when none has it.
  std::optional<SettingsFile> OriginOf(std::string_view section, std::string_view key) const;
  // What --settings-info shows: the order of the look-up, each file, the user's folders, and
  // where the values that name files lead.
  std::string SettingsInfo() const;

  // The folder where the menu looks for programs before PATH: [Programas] Carpeta, else the
  // modules' folder.
  std::filesystem::path ProgramFolder() const;
  // Why that folder is not to be believed (trust.h); nothing when it is.
  std::optional<std::string> ProgramFolderProblem() const;

  // Who the session runs as before a login: --user/--group/--company, else the users file's
  // entry, else the settings' [Sesion] section.
  Identity DefaultIdentity() const;

  // Checks `password` for `user` against the users file. On success sets GLO:USUARIO,
  // GLO:GRUPO, GLO:COMPANIA and GLO:PASSWORD, registers the password as a secret, and returns
  // nothing; otherwise a Spanish message for the user (the same one for an unknown user and a
  // wrong password). `password` is wiped before returning.
  std::optional<std::string> Login(const std::string& user, std::string& password);
  bool LoggedIn() const;
  // Why nobody can log in as things stand (no users file named, one this user cannot read, a
  // doubtful or empty one), for a display to say before it asks for a user and a password.
  std::optional<std::string> LoginImpossible() const;
  const Identity& User() const;

  // Loads libTULVA.so, finds TULVA:INIT, TULVA:TREEAPP and TULVA:KILL, sets the program folder
  // and calls TULVA:INIT. Throws std::runtime_error, in Spanish, when something is missing, and
  // Untrusted when the program folder is not to be believed.
  void Load();
  // What the loaded module, or a library it loaded, exports as `name`, found through the module's
  // loader; null before Load and for a name nothing exports.
  void* Find(const char* name) const;

  // Starts TULVA:TREEAPP on a runtime thread of its own and returns its number; again after the
  // menu has ended, while the module is loaded. A menu that runs is not started twice: its number.
  // `request` is the thread's GLOBALREQUEST when the menu starts (else 0).
  rt::ThreadNumber StartMenu(std::optional<int> request = std::nullopt);
  rt::ThreadNumber MenuThread() const;
  bool MenuRunning() const;
  // Posts ShowMenuEvent to the menu's thread.
  void ShowMenu();
  // Whether the menu has hidden itself (notify code 2) and not been shown again since.
  bool MenuHidden() const;
  // Whether the menu ended without ever announcing its start (notify code 1): the security
  // service did not admit the user, and the window never opened.
  bool MenuRefused() const;
  // What every display tells the user then, in Spanish.
  std::string RefusalMessage() const;

  // Acts on one event taken on thread 1: notify 1 and 2, and the end of a thread (which the
  // session sends itself). When a procedure's thread ends while the menu is hidden, the menu is
  // shown again.
  Happening Handle(const rt::EventRecord& event);
  // The procedures' threads now running, by thread number.
  std::vector<Procedure> Running() const;

  // Listeners for a mode that traces its run; called on the thread concerned.
  void SetThreadListener(std::function<void(const rt::ThreadEvent&, const std::string& name)> listener);

  // rt::Shutdown(bound), then TULVA:KILL, then the module is unloaded; the exit code: the menu's
  // response (GLOBALRESPONSE of its thread), or Exit::RunFailed when threads were left running.
  // `beforeUnload` runs after TULVA:KILL, while the module and its siblings are still loaded.
  int Finish(std::chrono::milliseconds bound, const std::function<void()>& beforeUnload = {});
  // The menu's response once its thread has ended.
  std::optional<int> MenuResponse() const;

  // The exported name of a procedure's address ("DUNF:SLCHEPA"), empty when it has none.
  static std::string ProcedureName(const void* procedure);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace host
