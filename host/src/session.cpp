/*
 * Holds one run of the suite: it reads the settings, logs a user in, loads the module, starts the
 * menu on a thread of its own and shuts everything down. The order is constructor, Login, Load,
 * StartMenu, then Finish. Thread events reach State::Observe, which updates the shared state and
 * sends a notification to the host's thread; the host's loop passes its events to Handle, which
 * turns them into a Happening and records the menu's end. One mutex guards what those threads
 * share, and it is released before listeners or ShowMenu are called.
 */
#include "host/session.h"


#include <cctype>
#include <map>
#include <sstream>
#include <stdexcept>

#include "classlib/error_class.h"
#include "classlib/ini_class.h"
#include "paths.h"
#include "trust.h"
#include "runtime/program.h"
#include "runtime/secrets.h"
#include "suite/data.h"
#include "suite/module_library.h"
#include "users.h"

namespace host {
namespace {

using StartUp = void (*)(ErrorClass*, INIClass*);
using Entry = void (*)();

// The notification a thread's end sends to thread 1; the menu's own codes are 1 and 2.
constexpr long ThreadEndedCode = 1000001;
constexpr long MenuStartedCode = MenuHost::NotifyStarted;
constexpr long ProcedureLaunchedCode = MenuHost::NotifyLaunched;
constexpr const char* MenuName = MenuHost::TreeAppEntry;

// A relative path in the settings starts at the settings' folder, made absolute: the runtime takes
// only an absolute program folder, and the current folder may change.
std::filesystem::path Resolve(const std::filesystem::path& base, const std::string& value) {
  const std::filesystem::path path(value);
  if (path.is_absolute()) return path;
  std::error_code error;
  // The base is empty when the settings file was named without a folder, as in "suite.ini"; the
  // current folder is then meant. With base /etc/x, the value ../y gives /etc/y.
  const auto folder = std::filesystem::absolute(base.empty() ? std::filesystem::path(".") : base, error);
  return ((error ? base : folder) / path).lexically_normal();
}

}  // namespace

struct Session::State {
  Options options;
  Places places;
  std::filesystem::path settingsPath;
  INIClass settings;
  ErrorClass errors;
  Identity user;
  bool loggedIn = false;

  suite::ModuleLibrary module;
  // The three entry points are null until Load has run, and point into the module, so they are
  // valid only while it stays loaded.
  StartUp init = nullptr;
  Entry treeapp = nullptr;
  Entry kill = nullptr;
  bool initialised = false;
  bool finished = false;
  int exitCode = Exit::RunFailed;

  // Guards the members from menuThread to listener, which the menu's thread and Observe also
  // touch. It is mutable so that the const queries can lock it.
  mutable std::mutex mutex;
  // 0 until a menu is started. The number stays after the menu ends, so menuEnded has to be read
  // with it.
  rt::ThreadNumber menuThread = 0;
  bool menuEnded = false;
  bool menuHidden = false;
  bool menuAnnounced = false;  // notify code 1 came from the menu now running or last run
  // What the menu left in RD71::GLOBALRESPONSE; empty until the menu's procedure has returned.
  std::optional<int> response;
  // Threads other than the menu's, by number.
  std::map<rt::ThreadNumber, Procedure> running;
  std::function<void(const rt::ThreadEvent&, const std::string&)> listener;

  // The name carried by the event is preferred; failing that, it is looked up from the procedure's
  // address.
  void Observe(const rt::ThreadEvent& event) {
    std::string name = event.name.empty() ? ProcedureName(event.procedure) : event.name;
    std::function<void(const rt::ThreadEvent&, const std::string&)> tell;
    {
      std::lock_guard lock(mutex);
      if (event.started) {
        // The start event may come before or after StartMenu stores the number that rt::Start
        // returned. Here the first menu thread seen is taken if none is stored; if one is, the
        // test below keeps the menu out of `running`.
        if (name == MenuName && menuThread == 0) {
          menuThread = event.thread;
        } else if (event.thread != menuThread) {
          running[event.thread] = Procedure{event.thread, name, event.caption};
        }
      } else {
        running.erase(event.thread);
      }
      // The listener is copied under the lock and called outside it, because the mutex is not
      // recursive and a listener that asked the session anything would block.
      tell = listener;
    }
    if (tell) tell(event, name);
    // Sent after the thread has left `running`, so when the host handles the notification
    // Running() no longer lists it.
    if (!event.started) rt::Notify(ThreadEndedCode, event.thread, MenuHost::HostThread);
  }

  // Last, so that it is released first: no event reaches the members above once they are gone.
  rt::Subscription threads;
};

Session::Session(Options options) : state_(std::make_unique<State>()) {
  auto& s = *state_;
  s.options = std::move(options);
  s.places = FindPlaces(ExecutableFolder(), s.options.settings, Environment::Current());
  const auto& files = s.places.settings;
  // FindPlaces returns at least one file in both of its branches, so front() is valid.
  s.settingsPath = files.front().path;
  std::error_code error;
  // The file named with --settings, and the build tree's, must be there; installed, one of the
  // files looked in is enough.
  if (files.size() == 1 || files.front().layer == Layer::Option) {
    if (!std::filesystem::exists(s.settingsPath, error)) {
      throw std::runtime_error("No se encuentra el archivo de configuracion " + s.settingsPath.string() + ".");
    }
  } else {
    bool any = false;
    std::string looked;
    for (const auto& file : files) {
      any = any || std::filesystem::exists(file.path, error);
      looked += (looked.empty() ? "" : ", ") + file.path.string();
    }
    if (!any) throw std::runtime_error("No se encuentra ningun archivo de configuracion (se busco en " + looked + ").");
  }
  std::vector<std::string> beneath;
  for (const auto& file : files) {
    // A settings file names the policy, the users file and the programs: believed only as the
    // users file is.
    if (auto problem = FileTrustProblem("el archivo de configuracion", file.path)) {
      (*problem)[0] = static_cast<char>(std::toupper(static_cast<unsigned char>((*problem)[0])));
      throw Untrusted(*problem + ". No se usa hasta que se corrija.");
    }
    // Each file is first read alone into a throwaway object, so a problem is reported with the
    // path and line of the file it is in. The real settings are built only after the whole list
    // has passed.
    INIClass check;
    if (!check.Init(file.path.string())) {
      // A FIFO, a folder or a device is named for what it is.
      const auto why = check.Failure();
      throw std::runtime_error(why.empty() ? "No se puede leer el archivo de configuracion " + file.path.string() + "."
                                           : why);
    }
    const auto problems = check.Problems();
    if (!problems.empty()) {
      throw std::runtime_error("Archivo de configuracion " + file.path.string() + ", linea " +
                               std::to_string(problems.front().line) + ": " + problems.front().what + ".");
    }
    // `files` refers to the list itself, so comparing addresses picks out the first element. The
    // rest keep their order, nearest first, beneath it.
    if (&file != &files.front()) beneath.push_back(file.path.string());
  }
  if (!s.settings.Init(s.settingsPath.string()) || !s.settings.Beneath(beneath)) {
    throw std::runtime_error("No se puede leer el archivo de configuracion: " + s.settings.Failure());
  }
  s.errors.Init();
  // The host's main thread is MenuHost::HostThread: the first the runtime numbers.
  rt::ThisThread();
  // The callback holds the address of the State, which does not change while the session owns it.
  // The subscription is made last, when the members Observe uses are ready.
  s.threads = rt::SubscribeThreads([state = state_.get()](const rt::ThreadEvent& event) { state->Observe(event); });
}

namespace {

// The end of a login: the password leaves GLO:PASSWORD and, once nothing that could show it is
// left running, the secret registry; every copy the session made is overwritten.
void Logout(Identity& user, bool nothingRunning) {
  auto held = GLO::PASSWORD.Get();
  std::string password(held.View());
  // Covers the whole object, not only the characters in use. The string copied from it is still
  // needed for RemoveSecret and is wiped after that.
  WipeBytes(&held, sizeof held);
  GLO::PASSWORD.Set(std::string_view());
  // While module code may still be running, the password stays registered, so that text such code
  // writes is still masked.
  if (nothingRunning && !password.empty()) rt::RemoveSecret(password);
  Wipe(password);
  Wipe(user.user);
  Wipe(user.group);
  Wipe(user.company);
}

}  // namespace

Session::~Session() {
  // Comes first, so that no thread event arrives while the rest is being taken down. After Finish,
  // loggedIn is already false and the logout is not repeated.
  state_->threads.Release();
  if (state_->loggedIn) Logout(state_->user, !state_->initialised || state_->module.Handle() == nullptr);
  // Without Finish the module's threads may still run: it stays.
  state_->module.Keep();
}

ErrorClass& Session::Errors() { return state_->errors; }
INIClass& Session::Settings() { return state_->settings; }
const std::filesystem::path& Session::SettingsPath() const { return state_->settingsPath; }

std::filesystem::path Session::UsersFile() const {
  const auto name = state_->settings.Fetch("Usuarios", "Archivo");
  if (!name || name->empty()) return {};
  // A relative name starts at the folder of the file that supplied the value, not of the nearest
  // settings file: "usuarios.ini" given in /etc/sistema-evaluacion/suite.ini means
  // /etc/sistema-evaluacion/usuarios.ini.
  return Resolve(std::filesystem::path(state_->settings.Origin("Usuarios", "Archivo")).parent_path(), *name);
}

const Places& Session::SettingsPlaces() const { return state_->places; }

// Finds the layer by comparing paths, which works because the settings were loaded with the paths
// of this same list. A value with no known origin gives nothing.
std::optional<SettingsFile> Session::OriginOf(std::string_view section, std::string_view key) const {
  const std::filesystem::path origin = state_->settings.Origin(section, key);
  if (origin.empty()) return std::nullopt;
  for (const auto& file : state_->places.settings) {
    if (file.path == origin) return file;
  }
  return std::nullopt;
}

std::string Session::SettingsInfo() const {
  const auto& s = *state_;
  std::ostringstream out;
  out << "Cada valor se toma del primero que lo tiene, en este orden:\n";
  out << "  1. las opciones --user, --group, --company y --modules\n";
  // The command-line options were printed as item 1, so the files go on from 2.
  int number = 2;
  for (const auto& file : s.places.settings) {
    std::error_code error;
    out << "  " << number++ << ". " << LayerName(file.layer) << ": " << file.path.string()
        << (std::filesystem::is_regular_file(file.path, error) ? "" : " (no existe)") << "\n";
  }
  out << "Carpetas del usuario:\n";
  const auto folder = [](const std::filesystem::path& path) { return path.empty() ? std::string("(no se conoce)") : path.string(); };
  out << "  configuracion: " << folder(s.places.configFolder) << "\n";
  out << "  datos: " << folder(s.places.dataFolder) << "\n";
  out << "  estado: " << folder(s.places.stateFolder) << "\n";
  out << "Valores que nombran archivos:\n";
  struct Named {
    const char* section;
    const char* key;
    std::string otherwise;
  };
  const std::string index = s.places.dataFolder.empty() ? std::string("(no se conoce)")
                                                        : (s.places.dataFolder / "indice-ayuda.txt").string();
  const Named named[] = {{"Usuarios", "Archivo", "nadie puede entrar"},
                         {"Seguridad", "Politica", "todo se niega"},
                         {"Ayuda", "Indice", index},
                         {"Programas", "Carpeta", (s.options.modules.empty() ? DefaultModules() : s.options.modules).string()}};
  for (const auto& item : named) {
    out << "  [" << item.section << "] " << item.key << ": ";
    const auto value = s.settings.Fetch(item.section, item.key);
    const auto origin = OriginOf(item.section, item.key);
    // A key present but empty counts as missing, as it does in UsersFile and ProgramFolder, and
    // the text for a missing value is shown.
    if (!value || value->empty() || !origin) {
      out << "sin valor: " << item.otherwise << "\n";
      continue;
    }
    out << Resolve(origin->path.parent_path(), *value).string() << " (" << LayerName(origin->layer) << ")\n";
  }
  return out.str();
}

// Builds the identity from the weakest source to the strongest: the [Sesion] settings, then the
// user's entry, then the options. With Grupo A in the settings, B in the entry and --group C the
// result is C. Empty fields of an entry do not replace anything, and the name takes the spelling
// of the users file.
Identity Session::DefaultIdentity() const {
  const auto& s = *state_;
  Identity identity;
  identity.user = s.options.user.value_or(s.settings.Fetch("Sesion", "Usuario", ""));
  identity.group = s.settings.Fetch("Sesion", "Grupo", "");
  identity.company = s.settings.Fetch("Sesion", "Compania", "");
  const auto path = UsersFile();
  if (!path.empty()) {
    const auto users = host::UsersFile::Read(path);
    if (const auto* entry = users.Find(identity.user)) {
      identity.user = entry->name;
      if (!entry->group.empty()) identity.group = entry->group;
      if (!entry->company.empty()) identity.company = entry->company;
    }
  }
  if (s.options.group) identity.group = *s.options.group;
  if (s.options.company) identity.company = *s.options.company;
  return identity;
}

// Returns nothing on success and the message to show on refusal. The password is wiped in the
// caller's string before each return, so a second attempt needs it typed again.
std::optional<std::string> Session::Login(const std::string& user, std::string& password) {
  auto& s = *state_;
  const auto path = UsersFile();
  if (path.empty()) {
    Wipe(password);
    return "El archivo de configuracion " + s.settingsPath.string() +
           " no nombra el archivo de usuarios ([Usuarios] Archivo). Nadie puede entrar.";
  }
  const auto users = host::UsersFile::Read(path);
  if (users.Fault()) {
    Wipe(password);
    return *users.Fault();
  }
  if (users.Entries().empty()) {
    Wipe(password);
    return std::string("No hay usuarios: cree uno con evaluacion --set-password USUARIO");
  }
  // One message covers a wrong name and a wrong password, so the answer does not tell which it
  // was.
  if (!users.Verify(user, password)) {
    Wipe(password);
    return std::string("Usuario o clave incorrectos.");
  }
  // Used without a null test, which relies on Verify having just accepted this same name.
  const auto* entry = users.Find(user);
  Identity identity;
  identity.user = entry->name;
  // Same order of strength as in DefaultIdentity: option, entry, settings. An option given empty
  // still wins, since it holds a value.
  identity.group = s.options.group.value_or(entry->group.empty() ? s.settings.Fetch("Sesion", "Grupo", "") : entry->group);
  identity.company =
      s.options.company.value_or(entry->company.empty() ? s.settings.Fetch("Sesion", "Compania", "") : entry->company);
  // Registered for masking before it is put in GLO::PASSWORD, where other code can read it.
  ErrorClass::AddSecret(password);  // the one registry the runtime masks with too
  GLO::USUARIO.Set(std::string_view(identity.user));
  GLO::GRUPO.Set(std::string_view(identity.group));
  GLO::COMPANIA.Set(std::string_view(identity.company));
  GLO::PASSWORD.Set(std::string_view(password));
  Wipe(password);
  s.user = std::move(identity);
  s.loggedIn = true;
  return std::nullopt;
}

bool Session::LoggedIn() const { return state_->loggedIn; }

// Makes the checks of Login that need no password, in the same order, so that a caller can tell
// beforehand that no login could succeed.
std::optional<std::string> Session::LoginImpossible() const {
  const auto path = UsersFile();
  if (path.empty()) {
    return "El archivo de configuracion " + state_->settingsPath.string() +
           " no nombra el archivo de usuarios ([Usuarios] Archivo). Nadie puede entrar.";
  }
  const auto users = host::UsersFile::Read(path);
  if (users.Fault()) return *users.Fault();
  if (users.Entries().empty()) return std::string("No hay usuarios: cree uno con evaluacion --set-password USUARIO");
  return std::nullopt;
}
const Identity& Session::User() const { return state_->user; }

// [Programas] Carpeta comes first, then --modules, then the default folder. Load takes the module
// itself from --modules or the default, so the two folders can differ.
std::filesystem::path Session::ProgramFolder() const {
  const auto& s = *state_;
  const auto folder = s.settings.Fetch("Programas", "Carpeta");
  if (folder && !folder->empty()) {
    return Resolve(std::filesystem::path(s.settings.Origin("Programas", "Carpeta")).parent_path(), *folder);
  }
  return s.options.modules.empty() ? DefaultModules() : s.options.modules;
}

std::optional<std::string> Session::ProgramFolderProblem() const {
  auto problem = ProgramFolderTrustProblem(ProgramFolder());
  if (!problem) return std::nullopt;
  (*problem)[0] = static_cast<char>(std::toupper(static_cast<unsigned char>((*problem)[0])));
  return *problem + ". No se inicia ningun programa hasta que se corrija.";
}

void Session::Load() {
  auto& s = *state_;
  // A second call does nothing once the module is loaded.
  if (s.module.Handle() != nullptr) return;
  if (auto problem = ProgramFolderProblem()) throw Untrusted(*problem);
  const auto modules = s.options.modules.empty() ? DefaultModules() : s.options.modules;
  rt::SetProgramFolder(ProgramFolder().string());
  auto library = suite::ModuleLibrary::Open(modules / MenuHost::ModuleFile);
  s.init = library.Need<StartUp>(MenuHost::InitEntry);
  s.treeapp = library.Need<Entry>(MenuHost::TreeAppEntry);
  s.kill = library.Need<Entry>(MenuHost::KillEntry);
  // Stored only after the three entry points have been looked up, so a failure before this leaves
  // the session without a module.
  s.module = std::move(library);
  s.init(&s.errors, &s.settings);
  // Set after init has returned; Finish calls the module's kill entry only when this is true.
  s.initialised = true;
}

void* Session::Find(const char* name) const { return state_->module.Find(name); }

rt::ThreadNumber Session::StartMenu(std::optional<int> request) {
  auto& s = *state_;
  if (s.treeapp == nullptr) throw std::runtime_error("El modulo no esta cargado.");
  {
    // One menu at a time; a menu that has ended may start again, and its thread is the new one.
    std::lock_guard lock(s.mutex);
    // While a menu runs, its thread is returned and the new request is not used.
    if (s.menuThread != 0 && !s.menuEnded) return s.menuThread;
    s.menuThread = 0;
    s.menuEnded = false;
    s.menuHidden = false;
    s.menuAnnounced = false;
    s.response.reset();
  }
  const auto treeapp = s.treeapp;
  auto* state = state_.get();
  const auto thread = rt::Start(
      [treeapp, state, request] {
        // Set on the menu's own thread, just before its procedure starts. The request is narrowed
        // to one byte, so it has to be between 0 and 255.
        if (request) RD71::GLOBALREQUEST.Get() = static_cast<std::uint8_t>(*request);
        treeapp();
        const int response = RD71::GLOBALRESPONSE.Get();
        std::lock_guard lock(state->mutex);
        // Stored before the thread ends, so it is there by the time the end notification is
        // handled.
        state->response = response;
      },
      MenuHost::StackBytes, MenuName);
  // The number was reset to 0 above, so after this failure StartMenu can be tried again.
  if (thread == 0) throw std::runtime_error("No se pudo crear el hilo del menu.");
  std::lock_guard lock(s.mutex);
  s.menuThread = thread;
  return thread;
}

rt::ThreadNumber Session::MenuThread() const {
  std::lock_guard lock(state_->mutex);
  return state_->menuThread;
}

// Stays true for a moment after the thread has ended: menuEnded is set only when Handle receives
// the notification.
bool Session::MenuRunning() const {
  std::lock_guard lock(state_->mutex);
  return state_->menuThread != 0 && !state_->menuEnded;
}

// Does nothing when there is no running menu. The event is posted after the lock is released, with
// the thread number copied under it.
void Session::ShowMenu() {
  rt::ThreadNumber thread = 0;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->menuThread == 0 || state_->menuEnded) return;
    thread = state_->menuThread;
    state_->menuHidden = false;
  }
  rt::Post(ShowMenuEvent, 0, thread);
}

bool Session::MenuHidden() const {
  std::lock_guard lock(state_->mutex);
  return state_->menuHidden;
}

// Has to be given the events of the host's thread, since that is where thread ends are notified.
// Without it the menu would never count as ended, nor come back after a procedure. Events that are
// not notifications return a Happening left at its defaults.
Happening Session::Handle(const rt::EventRecord& event) {
  Happening happening;
  if (event.code != rt::Event::Notify) return happening;
  const auto& note = event.notification;
  auto& s = *state_;
  if (note.code == MenuStartedCode) {
    happening.kind = Happening::Kind::MenuStarted;
    happening.thread = note.sender;
    std::lock_guard lock(s.mutex);
    // The sender is compared, so only the present menu's announcement counts; MenuRefused relies
    // on that.
    if (note.sender == s.menuThread) s.menuAnnounced = true;
  } else if (note.code == ProcedureLaunchedCode) {
    std::lock_guard lock(s.mutex);
    // A launched procedure hides the menu until some thread other than the menu's ends.
    s.menuHidden = true;
    happening.kind = Happening::Kind::ProcedureLaunched;
    happening.thread = note.parameter;
  } else if (note.code == ThreadEndedCode) {
    happening.thread = note.parameter;
    bool showAgain = false;
    {
      std::lock_guard lock(s.mutex);
      if (note.parameter == s.menuThread) {
        s.menuEnded = true;
        happening.kind = Happening::Kind::MenuEnded;
      } else {
        happening.kind = Happening::Kind::ThreadEnded;
        showAgain = s.menuHidden && s.menuThread != 0 && !s.menuEnded;
      }
    }
    // Done outside the block above because ShowMenu locks the same mutex. It also clears
    // menuHidden, so if two procedures end one after the other, only the first end brings the menu
    // back.
    if (showAgain) {
      ShowMenu();
      happening.menuShownAgain = true;
    }
  }
  return happening;
}

// A menu that ended without ever sending its start notification is taken as refused. A menu not
// yet started, or still running, is not.
bool Session::MenuRefused() const {
  std::lock_guard lock(state_->mutex);
  return state_->menuThread != 0 && state_->menuEnded && !state_->menuAnnounced;
}

std::string Session::RefusalMessage() const {
  const std::string user = state_->loggedIn ? state_->user.user : DefaultIdentity().user;
  return "El servicio de seguridad no admite al usuario '" + user +
         "' en el menu del Sistema de Evaluacion (Tulva:TreeApp): pida el permiso al administrador. "
         "El modo sin pantalla con --trace security muestra por que.";
}

std::vector<Procedure> Session::Running() const {
  std::lock_guard lock(state_->mutex);
  std::vector<Procedure> list;
  // Copies the entries under the lock, in order of thread number; the menu is not among them.
  for (const auto& [thread, procedure] : state_->running) list.push_back(procedure);
  return list;
}

// An event already being delivered may still call the previous listener once after this returns,
// because Observe works on a copy.
void Session::SetThreadListener(std::function<void(const rt::ThreadEvent&, const std::string&)> listener) {
  std::lock_guard lock(state_->mutex);
  state_->listener = std::move(listener);
}

int Session::Finish(std::chrono::milliseconds bound, const std::function<void()>& beforeUnload) {
  auto& s = *state_;
  // A second call shuts nothing down and returns the code of the first.
  if (s.finished) return s.exitCode;
  s.finished = true;
  // Returns the threads that have not ended within the bound. Whether any are left decides below
  // if the module may be unloaded, if the password leaves the registry and if the menu's response
  // counts.
  const auto left = rt::Shutdown(bound);
  // Called while the module is still loaded, and before the caller's last step and the release of
  // the thread events.
  if (s.initialised) s.kill();
  if (beforeUnload) beforeUnload();
  s.threads.Release();
  // Unloaded here, while this thread's runtime state still exists: the module's unload step
  // needs it.
  if (left.empty()) {
    s.module.Close();
  } else {
    s.module.Keep();
  }
  if (s.loggedIn) {
    Logout(s.user, left.empty());
    s.loggedIn = false;
  } else {
    GLO::PASSWORD.Set(std::string_view());
  }
  std::lock_guard lock(s.mutex);
  // The menu's response becomes the exit code only if each thread ended and the menu returned;
  // otherwise the run counts as failed.
  s.exitCode = left.empty() && s.response ? *s.response : Exit::RunFailed;
  return s.exitCode;
}

std::optional<int> Session::MenuResponse() const {
  std::lock_guard lock(state_->mutex);
  return state_->response;
}

std::string Session::ProcedureName(const void* procedure) {
  if (procedure == nullptr) return {};
  Dl_info info{};
  // dladdr gives the nearest symbol at or below an address, so a function without an exported name
  // would take its neighbour's. Only an exact match is accepted; otherwise the name is empty.
  if (dladdr(procedure, &info) == 0 || info.dli_sname == nullptr || info.dli_saddr != procedure) return {};
  return info.dli_sname;
}

}  // namespace host
