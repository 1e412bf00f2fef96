// The suite's host program: loads the module TULVA and runs its menu, on the desktop or headless
// from a script.
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <streambuf>

#include "headless.h"
#include "host/session.h"
#include "host/terminal.h"
#include "script.h"
#include "users.h"
#if defined(MENU_BUILD_DESKTOP)
#include "host/desktop.h"
#endif

namespace {

constexpr const char* Program = "evaluacion";

// Returns the code it was given, so a caller can report and leave in one statement: return
// Fail(...).
int Fail(int code, const std::string& message) {
  std::cerr << Program << ": " << message << "\n";
  return code;
}

// An output stream on a file descriptor of its own.
class FdBuffer final : public std::streambuf {
 public:
  // Takes over the descriptor: the destructor closes it, so the caller must not close it or go on
  // using it.
  explicit FdBuffer(int fd) : fd_(fd) {}
  ~FdBuffer() override { ::close(fd_); }

 protected:
  // No put area is ever set, so single characters arrive here and longer runs in xsputn; nothing
  // waits in memory for a flush. An eof argument asks for no byte to be written, and not_eof
  // reports that as success.
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }
  // write may take only part of the data or be interrupted by a signal, so the loop goes on from
  // what is done. On a real error it returns the shorter count, which makes the stream above set
  // its bad state.
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    std::streamsize done = 0;
    while (done < size) {
      const auto written = ::write(fd_, data + done, static_cast<std::size_t>(size - done));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) break;
      done += written;
    }
    return done;
  }

 private:
  int fd_;
};

// Nothing means the script could not be read; an empty string is a readable script with no text,
// which Parse accepts as no steps.
std::optional<std::string> ReadAll(const std::string& name) {
  std::ostringstream text;
  if (name == "-") {
    text << std::cin.rdbuf();
    return text.str();
  }
  // A folder opens and reads as nothing: it would pass for an empty script. A pipe is fine
  // (a script given as `<(...)`).
  std::error_code error;
  if (std::filesystem::is_directory(name, error)) return std::nullopt;
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  text << in.rdbuf();
  // Only the source stream is tested. Inserting an empty file sets the fail state of `text`,
  // though its string is rightly empty, so testing `text` would refuse an empty script.
  if (in.bad()) return std::nullopt;
  return text.str();
}

// The password comes only from the environment, and goes no further: programs started later do
// not inherit it.
std::optional<std::string> TakeEnvironmentPassword() {
  // A variable set to nothing gives an empty password, not the absence of one. The value is copied
  // before unsetenv, because the pointer belongs to the environment and may not outlive the
  // removal.
  const char* value = std::getenv("TULVA_PASSWORD");
  if (value == nullptr) return std::nullopt;
  std::string password(value);
  ::unsetenv("TULVA_PASSWORD");
  return password;
}

int SetPassword(host::Session& session, const std::string& user, const host::Options& options) {
  const auto path = session.UsersFile();
  if (path.empty()) {
    return Fail(host::Exit::Usage, "el archivo de configuracion " + session.SettingsPath().string() +
                                       " no nombra el archivo de usuarios ([Usuarios] Archivo).");
  }
  std::error_code error;
  // A users file that does not exist yet starts as an empty one, so the first user can be created
  // with the same command.
  auto users = std::filesystem::exists(path, error) ? host::UsersFile::Read(path) : host::UsersFile::Empty(path);
  if (users.Fault()) return Fail(host::Exit::LoginRefused, *users.Fault());
  auto password = host::ReadPassword("Clave nueva de " + user + ": ");
  if (!password) return Fail(host::Exit::Usage, "no se leyo ninguna clave.");
  // The password is asked for twice only when a person types it; from a pipe it is read once. The
  // comparison is made before the second copy is wiped, and a failed second reading counts as a
  // mismatch.
  if (::isatty(STDIN_FILENO) != 0) {
    auto again = host::ReadPassword("Repita la clave: ");
    const bool same = again && *again == *password;
    if (again) host::Wipe(*again);
    if (!same) {
      host::Wipe(*password);
      return Fail(host::Exit::Usage, "las dos claves no coinciden; no se cambio nada.");
    }
  }
  // The group and the company travel as optionals, so an option that was not given stays distinct
  // from one given empty.
  const auto problem = users.SetPassword(user, *password, options.group, options.company);
  host::Wipe(*password);
  if (problem) return Fail(host::Exit::Usage, *problem + "; no se cambio nada.");
  std::cerr << "Clave de '" << user << "' guardada en " << path.string() << ".\n";
  return 0;
}

void SpanishHelp(CLI::App& app) {
  // The first argument of each label is the word CLI11 looks up, so it must stay exactly as the
  // library spells it; only the second is shown.
  auto formatter = app.get_formatter();
  formatter->label("Usage", "Uso");
  formatter->label("OPTIONS", "OPCIONES");
  formatter->label("Options", "Opciones");
  formatter->label("REQUIRED", "OBLIGATORIA");
  formatter->label("TEXT", "TEXTO");
  formatter->label("INT", "ENTERO");
  formatter->label("Excludes", "Excluye");
  formatter->label("Needs", "Necesita");
  formatter->column_width(34);
}

// Chooses the sentence by the class of the exception, so CLI11's own English message is not shown.
// A class not tested here falls through to the general sentence.
std::string SpanishError(const CLI::ParseError& error) {
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) return "hay argumentos que no se esperan";
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) return "falta una opcion obligatoria";
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) return "una opcion no tiene el valor que espera";
  if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) return "dos opciones no pueden ir juntas";
  if (dynamic_cast<const CLI::RequiresError*>(&error) != nullptr) return "una opcion necesita otra que falta";
  if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr ||
      dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
    return "un valor no es valido";
  }
  return "la linea de orden no es valida";
}

}  // namespace

int main(int argc, char** argv) {
  // Runs before CLI11 parses anything and compares only the start of each word, so --password=abc
  // is refused as well as --password. --set-password does not start that way and passes.
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.rfind("--password", 0) == 0 || word.rfind("--clave", 0) == 0) {
      return Fail(host::Exit::Usage,
                  "la clave nunca va en la linea de orden (la ven los demas usuarios de la maquina): "
                  "dela en la variable de entorno TULVA_PASSWORD.");
    }
  }

  CLI::App app{"Sistema de Evaluacion: el menu del area de evaluacion.", Program};
  SpanishHelp(app);
  // Comes before the options are added, because CLI11 copies these defaults into an option at the
  // moment it is created.
  app.option_defaults()->group("Opciones");
  app.set_help_flag("-h,--help", "Muestra esta ayuda y termina");
  host::Options options;
  std::string settings;
  std::string modules;
  std::string user;
  std::string group;
  std::string company;
  bool headless = false;
  bool terminal = false;
  std::string scriptName;
  std::string trace;
  std::string newPasswordUser;
  long bound = 10000;
  app.add_option("--settings", settings, "Archivo de configuracion (por omision, el de demostracion)")
      ->type_name("ARCHIVO");
  app.add_option("--user", user, "Usuario; su clave se toma de la variable de entorno TULVA_PASSWORD")
      ->type_name("USUARIO");
  app.add_option("--group", group, "Grupo del usuario")->type_name("GRUPO");
  app.add_option("--company", company, "Compania")->type_name("COMPANIA");
  // The pointer is kept because two later options refer to this flag: --terminal excludes it and
  // --script needs it.
  auto* headlessFlag = app.add_flag("--headless", headless, "Sin pantalla: sigue un guion y escribe JSON");
  app.add_flag("--terminal", terminal, "En el terminal: el menu y sus ventanas dibujados con ncurses")
      ->excludes(headlessFlag);
  app.add_option("--script", scriptName, "Guion del modo sin pantalla ('-': la entrada estandar)")
      ->type_name("GUION")
      ->needs(headlessFlag);
  app.add_option("--trace", trace, "Traza adicional: 'security'")->type_name("security")
      ->check(CLI::IsMember({"security", "seguridad"}).description(""));
  app.add_option("--set-password", newPasswordUser,
                 "Cambia la clave de USUARIO en el archivo de usuarios (la lee del terminal sin eco)")
      ->type_name("USUARIO");
  app.add_option("--modules", modules, "Carpeta de libTULVA.so y KoPRE.exe")->type_name("CARPETA");
  app.add_option("--bound", bound, "Espera maxima, en milisegundos, de cada paso del guion")
      ->type_name("MS")
      ->check(CLI::Range(1L, 3600000L).description(""));
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp is itself a kind of ParseError, so its handler has to come first; in the other
    // order --help would end as a usage error.
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& error) {
    return Fail(host::Exit::Usage, SpanishError(error) + "; vea " + std::string(Program) + " --help.");
  }
  options.settings = settings;
  options.modules = modules;
  // The count tells an option given with an empty value from one not given. Only a given one is
  // stored, and it then overrides the users file and the settings.
  if (app.count("--user") > 0) options.user = user;
  if (app.count("--group") > 0) options.group = group;
  if (app.count("--company") > 0) options.company = company;

  // Taken before the session exists, so the variable is already gone when the module is loaded or
  // a program is started. It is declared outside the try block so that the handler below can wipe
  // it.
  auto password = TakeEnvironmentPassword();
  try {
    host::Session session(options);
    if (!newPasswordUser.empty()) {
      // Setting a password does not use the one from the environment: the new one is read by
      // ReadPassword.
      if (password) host::Wipe(*password);
      return SetPassword(session, newPasswordUser, options);
    }

    std::vector<host::script::Step> steps;
    if (headless) {
      if (scriptName.empty()) return Fail(host::Exit::Usage, "el modo sin pantalla necesita --script GUION.");
      const auto text = ReadAll(scriptName);
      if (!text) return Fail(host::Exit::Usage, "no se puede leer el guion " + scriptName + ".");
      // The whole script is parsed before the login, so a mistake in its last line is reported
      // before any step has run.
      auto parsed = host::script::Parse(*text);
      if (const auto* error = std::get_if<host::script::Error>(&parsed)) {
        return Fail(host::Exit::Usage,
                    "guion " + scriptName + ", linea " + std::to_string(error->line) + ": " + error->what + ".");
      }
      steps = std::move(std::get<std::vector<host::script::Step>>(parsed));
    }

    // Unattended: the user and the password are given; the desktop skips its login dialog then.
    if (password && (options.user || headless)) {
      const auto who = session.DefaultIdentity().user;
      if (who.empty()) return Fail(host::Exit::LoginRefused, "falta el usuario: delo con --user.");
      // Login wipes the password on each of its returns, refused or not.
      if (auto refused = session.Login(who, *password)) return Fail(host::Exit::LoginRefused, *refused);
    }
    if (password) host::Wipe(*password);

    if (headless) {
      // Without TULVA_PASSWORD the login above was skipped, and this mode has no dialog in which
      // to ask, so the run stops here.
      if (!session.LoggedIn()) {
        return Fail(host::Exit::LoginRefused,
                    "falta la clave del usuario: dela en la variable de entorno TULVA_PASSWORD.");
      }
      // The JSON lines keep standard output for themselves: whatever else writes there (a program
      // started from the menu) goes to the standard error stream.
      std::cout.flush();
      // The copy gets a number of 3 or more, clear of the standard streams, and closes on exec, so
      // started programs do not inherit the JSON channel. The flush before it sends text already
      // buffered to the old standard output.
      const int json = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
      if (json < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        return Fail(host::Exit::RunFailed, "no se puede preparar la salida.");
      }
      // The buffer is declared before the stream that uses it, so it is destroyed after it,
      // closing the descriptor last.
      FdBuffer buffer(json);
      std::ostream out(&buffer);
      host::HeadlessOptions run;
      // Either accepted word turns the security trace on; only whether the option was given
      // matters here.
      run.traceSecurity = !trace.empty();
      run.bound = std::chrono::milliseconds(bound);
      return host::RunHeadless(session, steps, run, out);
    }
    // Without a screen, a person at a terminal gets the terminal mode.
    if (terminal || host::TerminalByItself()) return host::RunTerminal(session);
#if defined(MENU_BUILD_DESKTOP)
    return host::RunDesktop(session);
#else
    return Fail(host::Exit::Unavailable,
                "esta version no tiene escritorio; use --headless --script GUION para el modo sin pantalla.");
#endif
  } catch (const std::exception& e) {
    if (password) host::Wipe(*password);
    return Fail(host::Exit::Unavailable, e.what());
  }
}
