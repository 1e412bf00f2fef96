// The suite's host program: loads the module TULVA and runs its menu, on the desktop or headless
// from a script.
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <variant>

#include "classlib/whole_file.h"
#include "headless.h"
#include "closing.h"
#include "host/desktop.h"
#include "host/session.h"
#include "paths.h"
#include "host/terminal.h"
#include "locale_text.h"
#include "host/web.h"
#include "script.h"
#include "suite/module_library.h"
#include "users.h"

namespace {

constexpr const char* Program = "evaluacion";

int Fail(int code, const std::string& message) {
  std::cerr << Program << ": " << message << "\n";
  return code;
}

// An output stream on a file descriptor of its own.
class FdBuffer final : public std::streambuf {
 public:
  explicit FdBuffer(int fd) : fd_(fd) {}
  ~FdBuffer() override { ::close(fd_); }

 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }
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

// The whole script, or why it cannot be read. A file is read through the class library's bounded
// read: a FIFO, a folder, a device or a file over the bound is refused at once. Standard input
// (`-`, a pipe) is read up to the same bound.
std::variant<std::string, std::string> ReadScript(const std::string& name) {
  if (name == "-") {
    std::string text;
    char block[65536];
    for (;;) {
      if (!host::closing::AwaitReadable(STDIN_FILENO)) {
        return std::variant<std::string, std::string>(std::in_place_index<1>, "se pidio terminar");
      }
      const auto got = ::read(STDIN_FILENO, block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return std::variant<std::string, std::string>(std::in_place_index<1>, wholefile::SystemReason(errno));
      if (got == 0) return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(text));
      if (text.size() + static_cast<std::size_t>(got) > host::script::MaxScript) {
        return std::variant<std::string, std::string>(std::in_place_index<1>, wholefile::TooLarge(host::script::MaxScript));
      }
      text.append(block, static_cast<std::size_t>(got));
    }
  }
  auto reading = wholefile::Read(name, host::script::MaxScript);
  if (reading.status != wholefile::Reading::Status::Read) {
    return std::variant<std::string, std::string>(std::in_place_index<1>, reading.reason);
  }
  return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(reading.content));
}

// The password from the environment, for compatibility: overwritten where it stands as soon as it
// is read (removing the variable alone leaves its bytes in the process's initial environment, which
// /proc/<pid>/environ shows for the whole run), then removed, so programs started later do not
// inherit it.
std::optional<std::string> TakeEnvironmentPassword() {
  char* value = std::getenv("TULVA_PASSWORD");
  if (value == nullptr) return std::nullopt;
  std::string password(value);
  host::WipeBytes(value, std::strlen(value));
  ::unsetenv("TULVA_PASSWORD");
  return password;
}

// Closes a descriptor once read; standard input stays open on /dev/null, so that no descriptor
// opened later (the signals' pipe) takes its number and is read as the script.
void Done(int fd) {
  if (fd > STDERR_FILENO) {
    ::close(fd);
    return;
  }
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0 && null != fd) {
    ::dup2(null, fd);
    ::close(null);
  }
}

// One line from a descriptor the caller opened (`--password-fd N`): the password never passes
// through the environment or the command line. The descriptor is closed after it.
std::variant<std::string, std::string> ReadPasswordFd(int fd) {
  std::string line;
  char c = 0;
  for (;;) {
    if (!host::closing::AwaitReadable(fd)) {
      host::Wipe(line);
      Done(fd);
      return std::variant<std::string, std::string>(std::in_place_index<1>, "se pidio terminar mientras se leia la clave");
    }
    const auto got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      host::Wipe(line);
      Done(fd);
      return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                    "no se puede leer la clave del descriptor " + std::to_string(fd) +
                                                        ": " + wholefile::SystemReason(errno));
    }
    if (got == 0 || c == '\n') break;
    if (line.size() > 1024) {  // no password is this long: not a line meant for us
      host::Wipe(line);
      Done(fd);
      return std::variant<std::string, std::string>(std::in_place_index<1>, "la linea del descriptor " +
                                                                                 std::to_string(fd) +
                                                                                 " es demasiado larga para ser una clave");
    }
    line += c;
  }
  c = 0;
  Done(fd);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(line));
}

// A password on the command line is refused before anything else reads it: every user of the
// machine sees the command line.
std::optional<int> RefusePasswordInArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const bool descriptor = word == "--password-fd" || word.rfind("--password-fd=", 0) == 0;
    if (!descriptor && (word.rfind("--password", 0) == 0 || word.rfind("--clave", 0) == 0)) {
      return Fail(host::Exit::Usage,
                  "la clave nunca va en la linea de orden (la ven los demas usuarios de la maquina): "
                  "dela por un descriptor con --password-fd N (o en la variable de entorno TULVA_PASSWORD).");
    }
  }
  return std::nullopt;
}

// Each name replaced by its UTF-8, from the locale's character set; the exit code for the first
// that has no UTF-8.
std::optional<int> NamesToUtf8(std::initializer_list<std::pair<const char*, std::string*>> names,
                               const std::string& charset) {
  for (auto [option, value] : names) {
    auto converted = host::localetext::ToUtf8(*value, charset);
    if (const auto* refusal = std::get_if<host::localetext::Refusal>(&converted)) {
      return Fail(host::Exit::Usage, std::string(option) + ", posicion " + std::to_string(refusal->offset + 1) + ": " +
                                         host::localetext::Why(*value, *refusal, charset) + ".");
    }
    *value = std::move(std::get<std::string>(converted));
  }
  return std::nullopt;
}

// Standard output carries the JSON lines and standard error the messages: a password read from
// either would leave it on /dev/null. Standard input cannot give both the password and the script.
std::optional<int> RefusePasswordFd(int passwordFd, const std::string& scriptName) {
  if (passwordFd == STDOUT_FILENO || passwordFd == STDERR_FILENO) {
    return Fail(host::Exit::Usage, "--password-fd " + std::to_string(passwordFd) +
                                       " es la salida " + (passwordFd == STDOUT_FILENO ? "estandar" : "de errores") +
                                       ": de la clave por la entrada estandar (0) o por otro descriptor (3 o mas).");
  }
  if (passwordFd == STDIN_FILENO && scriptName == "-") {
    return Fail(host::Exit::Usage, "--password-fd 0 y --script - leen los dos la entrada estandar: de la clave por "
                                   "otro descriptor (--password-fd 3 3<archivo).");
  }
  return std::nullopt;
}

// The password from the environment, or from descriptor `passwordFd` when one is given, as UTF-8;
// the exit code when it cannot be read.
std::optional<int> TakePassword(int passwordFd, const std::string& charset, std::optional<std::string>& password) {
  password = TakeEnvironmentPassword();
  if (passwordFd >= 0) {
    if (password) host::Wipe(*password);
    auto read = ReadPasswordFd(passwordFd);
    if (read.index() == 1) {
      if (host::closing::Requested()) return Fail(host::closing::ExitCode(), std::get<1>(read) + ".");
      return Fail(host::Exit::LoginRefused, std::get<1>(read) + ".");
    }
    password = std::move(std::get<0>(read));
  }
  if (password) {
    if (const auto why = host::localetext::SecretToUtf8(*password, charset)) {
      return Fail(host::Exit::LoginRefused, "la clave " + *why + ".");
    }
  }
  return std::nullopt;
}

// The steps of the headless mode's script, read in the locale's character set; the exit code
// when there is none to run.
std::optional<int> ReadSteps(const std::string& scriptName, const std::string& charset,
                             std::optional<std::string>& password, std::vector<host::script::Step>& steps) {
  if (scriptName.empty()) return Fail(host::Exit::Usage, "el modo sin pantalla necesita --script GUION.");
  const auto text = ReadScript(scriptName);
  if (text.index() == 1 && host::closing::Requested()) {
    if (password) host::Wipe(*password);
    return Fail(host::closing::ExitCode(), "se pidio terminar (senal " +
                                               std::to_string(host::closing::ExitCode() - 128) +
                                               ") mientras se leia el guion; no se inicio nada.");
  }
  if (text.index() == 1) {
    return Fail(host::Exit::Usage, "no se puede leer el guion " + scriptName + ": " + std::get<1>(text) + ".");
  }
  auto converted = host::localetext::ToUtf8(std::get<0>(text), charset);
  if (const auto* refusal = std::get_if<host::localetext::Refusal>(&converted)) {
    const auto place = host::localetext::PlaceOf(std::get<0>(text), refusal->offset);
    return Fail(host::Exit::Usage, "guion " + scriptName + ", linea " + std::to_string(place.line) + ", columna " +
                                       std::to_string(place.column) + ": " +
                                       host::localetext::Why(std::get<0>(text), *refusal, charset) + ".");
  }
  auto parsed = host::script::Parse(std::get<std::string>(converted));
  if (const auto* error = std::get_if<host::script::Error>(&parsed)) {
    return Fail(host::Exit::Usage,
                "guion " + scriptName + ", linea " + std::to_string(error->line) + ": " + error->what + ".");
  }
  steps = std::move(std::get<std::vector<host::script::Step>>(parsed));
  return std::nullopt;
}

// `user` is UTF-8; `shownUser` the same in the terminal's character set.
int SetPassword(host::Session& session, const std::string& user, const std::string& shownUser,
                const host::Options& options, const std::string& charset) {
  const auto path = session.UsersFile();
  if (path.empty()) {
    return Fail(host::Exit::Usage, "el archivo de configuracion " + session.SettingsPath().string() +
                                       " no nombra el archivo de usuarios ([Usuarios] Archivo).");
  }
  // The machine's users file is root's to change; a user changes only a users file of their own.
  const auto origin = session.OriginOf("Usuarios", "Archivo");
  if (::geteuid() != 0 && origin && (origin->layer == host::Layer::Machine || origin->layer == host::Layer::Shipped)) {
    const auto& places = session.SettingsPlaces();
    const std::string own = places.configFolder.empty() ? std::string("un archivo dado con --settings")
                                                        : (places.configFolder / "suite.ini").string();
    return Fail(host::Exit::LoginRefused, "el archivo de usuarios " + path.string() +
                                              " es el de la maquina y solo root lo cambia (sudo evaluacion "
                                              "--set-password " + user + "); para uno propio, nombrelo en "
                                              "[Usuarios] Archivo de " + own + ".");
  }
  std::error_code error;
  auto users = std::filesystem::exists(path, error) ? host::UsersFile::Read(path) : host::UsersFile::Empty(path);
  if (users.Fault()) return Fail(host::Exit::LoginRefused, *users.Fault());
  auto password = host::ReadPassword("Clave nueva de " + shownUser + ": ");
  if (!password) return Fail(host::Exit::Usage, "no se leyo ninguna clave.");
  if (const auto why = host::localetext::SecretToUtf8(*password, charset)) {
    return Fail(host::Exit::Usage, "la clave " + *why + "; no se cambio nada.");
  }
  if (::isatty(STDIN_FILENO) != 0) {
    auto again = host::ReadPassword("Repita la clave: ");
    if (again && host::localetext::SecretToUtf8(*again, charset)) again.reset();
    const bool same = again && *again == *password;
    if (again) host::Wipe(*again);
    if (!same) {
      host::Wipe(*password);
      return Fail(host::Exit::Usage, "las dos claves no coinciden; no se cambio nada.");
    }
  }
  const auto problem = users.SetPassword(user, *password, options.group, options.company);
  host::Wipe(*password);
  if (problem) return Fail(host::Exit::Usage, *problem + "; no se cambio nada.");
  std::cerr << "Clave de '" << shownUser << "' guardada en " << path.string() << ".\n";
  return 0;
}

// The desktop lives in a module of its own, loaded only here: a headless run never loads Qt. The
// module stays loaded to the process's end, where Qt's own exit handlers run.
int OpenDesktop(host::Session& session) {
  const auto path = host::DefaultModules() / host::DesktopModule;
  std::string why;
  auto module = suite::ModuleLibrary::TryOpen(path, why);
  if (module.Handle() == nullptr) {
    return Fail(host::Exit::Unavailable, "no se puede abrir el escritorio " + path.string() + " (" + why +
                                             "); sin escritorio, use --terminal para el menu en el terminal o --headless --script GUION para el modo sin pantalla.");
  }
  const auto entry = reinterpret_cast<host::DesktopEntry>(module.Find(host::DesktopEntryName));
  module.Keep();
  if (entry == nullptr) {
    return Fail(host::Exit::Unavailable,
                "el escritorio " + path.string() + " no exporta " + std::string(host::DesktopEntryName) + ".");
  }
  return entry(session);
}

void SpanishHelp(CLI::App& app) {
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

// Standard input, output and error that the caller closed are opened on /dev/null, so that no
// descriptor the host opens takes their numbers; whether output was closed is kept, as the JSON
// lines need it.
bool OutputWasClosed() {
  bool closed = false;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) closed = true;
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
  return closed;
}

}  // namespace

int main(int argc, char** argv) {
  const bool outputClosed = OutputWasClosed();
  if (const auto refused = RefusePasswordInArguments(argc, argv)) return *refused;

  CLI::App app{"Sistema de Evaluacion: el menu del area de evaluacion.", Program};
  SpanishHelp(app);
  app.option_defaults()->group("Opciones");
  app.set_help_flag("-h,--help", "Muestra esta ayuda y termina");
  app.set_version_flag("--version", std::string(Program) + " " + EVALUACION_VERSION, "Muestra la version y termina");
  host::Options options;
  std::string settings;
  std::string modules;
  std::string user;
  std::string group;
  std::string company;
  bool headless = false;
  bool settingsInfo = false;
  bool terminal = false;
  bool web = false;
  std::string listen;
  std::string scriptName;
  std::string trace;
  std::string newPasswordUser;
  long bound = 10000;
  int passwordFd = -1;
  app.add_option("--settings", settings, "Archivo de configuracion, antes que los del usuario y la maquina")
      ->type_name("ARCHIVO");
  app.add_flag("--settings-info", settingsInfo, "Muestra de donde se toma cada valor de configuracion y termina");
  app.add_option("--user", user, "Usuario; su clave se toma de --password-fd o de la variable TULVA_PASSWORD")
      ->type_name("USUARIO");
  app.add_option("--group", group, "Grupo del usuario")->type_name("GRUPO");
  app.add_option("--company", company, "Compania")->type_name("COMPANIA");
  auto* headlessFlag = app.add_flag("--headless", headless, "Sin pantalla: sigue un guion y escribe JSON");
  app.add_flag("--terminal", terminal, "En el terminal: el menu y sus ventanas dibujados con ncurses")
      ->excludes(headlessFlag);
  auto* webFlag = app.add_flag("--web", web, "En el navegador: escribe la direccion que abrir, con su clave de un solo uso")
                      ->excludes(headlessFlag)->excludes("--terminal");
  app.add_option("--listen", listen, "Direccion y puerto del modo --web (127.0.0.1:PUERTO; solo esta maquina)")
      ->type_name("DIR:PUERTO")->needs(webFlag);
  app.add_option("--script", scriptName, "Guion del modo sin pantalla ('-': la entrada estandar)")
      ->type_name("GUION")
      ->needs(headlessFlag);
  app.add_option("--trace", trace, "Traza adicional: 'security'")->type_name("security")
      ->check(CLI::IsMember({"security", "seguridad"}).description(""));
  app.add_option("--set-password", newPasswordUser,
                 "Cambia la clave de USUARIO en el archivo de usuarios (la lee del terminal sin eco)")
      ->type_name("USUARIO");
  app.add_option("--password-fd", passwordFd,
                 "Lee la clave, una linea, del descriptor N (la forma preferida: no pasa por el entorno)")
      ->type_name("N")
      ->check(CLI::Range(0, 1023).description(""));
  app.add_option("--modules", modules, "Carpeta de libTULVA.so y KoPRE.exe")->type_name("CARPETA");
  app.add_option("--bound", bound, "Espera maxima, en milisegundos, de cada paso del guion")
      ->type_name("MS")
      ->check(CLI::Range(1L, 3600000L).description(""));
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForVersion& version) {
    std::cout << version.what() << "\n";
    return 0;
  } catch (const CLI::ParseError& error) {
    return Fail(host::Exit::Usage, SpanishError(error) + "; vea " + std::string(Program) + " --help.");
  }
  // Names given on the command line are in the locale's character set; the suite's are UTF-8.
  // (File names stay the bytes they are.)
  const std::string charset = host::localetext::Charset();
  const std::string shownNewPasswordUser = newPasswordUser;
  if (const auto refused = NamesToUtf8({{"--user", &user}, {"--group", &group}, {"--company", &company},
                                        {"--set-password", &newPasswordUser}},
                                       charset)) {
    return *refused;
  }
  options.settings = settings;
  options.modules = modules;
  if (app.count("--user") > 0) options.user = user;
  if (app.count("--group") > 0) options.group = group;
  if (app.count("--company") > 0) options.company = company;

  if (const auto refused = RefusePasswordFd(passwordFd, scriptName)) return *refused;
  // From here on a request to close (SIGTERM, SIGINT) ends the run cleanly, even while it reads;
  // --settings-info and --set-password keep the signals' usual meaning, so Ctrl+C at the prompt
  // still stops it.
  if (newPasswordUser.empty() && !settingsInfo) host::closing::Install();

  std::optional<std::string> password;
  if (const auto failed = TakePassword(passwordFd, charset, password)) return *failed;
  try {
    host::Session session(options);
    if (settingsInfo) {
      if (password) host::Wipe(*password);
      std::cout << session.SettingsInfo();
      return 0;
    }
    if (!newPasswordUser.empty()) {
      if (password) host::Wipe(*password);
      return SetPassword(session, newPasswordUser, shownNewPasswordUser, options, charset);
    }

    if (auto problem = session.ProgramFolderProblem()) {
      if (password) host::Wipe(*password);
      return Fail(host::Exit::LoginRefused, *problem);
    }

    std::vector<host::script::Step> steps;
    if (headless) {
      if (const auto failed = ReadSteps(scriptName, charset, password, steps)) return *failed;
    }

    // Unattended: the user and the password are given; the desktop skips its login dialog then.
    if (password && (options.user || headless)) {
      const auto who = session.DefaultIdentity().user;
      if (who.empty()) return Fail(host::Exit::LoginRefused, "falta el usuario: delo con --user.");
      if (auto refused = session.Login(who, *password)) return Fail(host::Exit::LoginRefused, *refused);
    }
    if (password) host::Wipe(*password);

    if (headless) {
      if (!session.LoggedIn()) {
        return Fail(host::Exit::LoginRefused,
                    "falta la clave del usuario: dela con --password-fd N o en la variable de entorno "
                    "TULVA_PASSWORD.");
      }
      if (outputClosed) {
        return Fail(host::Exit::RunFailed, "la salida estandar esta cerrada: no hay donde escribir las lineas JSON.");
      }
      // The JSON lines keep standard output for themselves: whatever else writes there (a program
      // started from the menu) goes to the standard error stream.
      std::cout.flush();
      const int json = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
      if (json < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        return Fail(host::Exit::RunFailed, "no se puede preparar la salida.");
      }
      FdBuffer buffer(json);
      std::ostream out(&buffer);
      host::HeadlessOptions run;
      run.traceSecurity = !trace.empty();
      run.bound = std::chrono::milliseconds(bound);
      return host::RunHeadless(session, steps, run, out);
    }
    if (web) return host::RunWeb(session, listen);
    // Without a screen, a person at a terminal gets the terminal mode.
    if (terminal || host::TerminalByItself()) return host::RunTerminal(session);
    return OpenDesktop(session);
  } catch (const host::Untrusted& e) {
    if (password) host::Wipe(*password);
    return Fail(host::Exit::LoginRefused, e.what());
  } catch (const std::exception& e) {
    if (password) host::Wipe(*password);
    return Fail(host::Exit::Unavailable, e.what());
  }
}
