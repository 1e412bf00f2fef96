// The host at its edges: starts it refuses, signals in every phase, the password's descriptor and
// environment, output that takes no line, secrets kept out of every line, standard input.
#include "host_run.h"

#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace host_e2e;
namespace fs = std::filesystem;
using nlohmann::json;

// A start the host refuses: "--headless --script SCRIPT --settings SETTINGS" and then `rest`,
// with "@" standing for the test's folder.
struct RefusalCase {
  const char* name;
  const char* script;
  const char* settings;
  std::vector<std::string> rest;
  std::optional<std::string> password;
  int exitCode;
  const char* says;
};

class HostRefuses : public HostRun, public testing::WithParamInterface<RefusalCase> {};

TEST_P(HostRefuses, ClearlyAndWithoutRunning) {
  const auto& c = GetParam();
  testsupport::WriteFile(folder_ / "guion.txt", "cerrar\n");
  testsupport::WriteFile(folder_ / "malo.txt", "cerrar\nsaltar ?Button1\n");
  testsupport::WriteFile(folder_ / "nulo.txt", std::string("cerrar\nce\0rrar\n", 15));
  ASSERT_EQ(::mkfifo((folder_ / "tuberia").c_str(), 0600), 0);
  testsupport::WriteFile(folder_ / "sin-usuarios.ini",
                         "[Sesion]\nUsuario=ana\n[Seguridad]\nPolitica=seguridad.ini\n[Usuarios]\nArchivo=no-hay.txt\n");
  // A library that exports none of the module's entry points, under the module's name.
  fs::create_directories(folder_ / "ajeno");
  fs::copy_file(fs::path(HOST_PROGRAM).parent_path() / "libWOX71.so", folder_ / "ajeno" / "libTULVA.so");
  std::vector<std::string> args{"--headless", "--script", c.script, "--settings", c.settings};
  args.insert(args.end(), c.rest.begin(), c.rest.end());
  for (auto& arg : args) {
    for (auto at = arg.find('@'); at != std::string::npos; at = arg.find('@')) arg.replace(at, 1, folder_.string());
  }
  const auto outcome = RunHost(args, c.password);
  EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name << "\n" << outcome.err;
  // Said on standard error, or, once the headless run has begun, in its error lines.
  std::string said = outcome.err;
  for (const auto& line : outcome.Of("error")) said += line.value("texto", "");
  EXPECT_NE(said.find(c.says), std::string::npos) << c.name << "\n" << said;
  EXPECT_TRUE(outcome.Of("ventana").empty()) << c.name;
  for (const char* secret : {AnaPassword, "Luis-h5-mala"}) EXPECT_EQ(outcome.err.find(secret), std::string::npos);
}

constexpr const char* Ana = HostRun::AnaPassword;
const std::vector<std::string> AsAna{"--user", "ana"};

INSTANTIATE_TEST_SUITE_P(
    Cases, HostRefuses,
    testing::Values(
        RefusalCase{"clave equivocada", "@/guion.txt", "@/suite.ini", {"--user", "luis"}, "Luis-h5-mala", 77,
                    "Usuario o clave incorrectos."},
        RefusalCase{"usuario desconocido", "@/guion.txt", "@/suite.ini", {"--user", "pedro"}, Ana, 77,
                    "Usuario o clave incorrectos."},
        RefusalCase{"sin clave", "@/guion.txt", "@/suite.ini", AsAna, std::nullopt, 77, "TULVA_PASSWORD"},
        RefusalCase{"clave en la linea de orden", "@/guion.txt", "@/suite.ini", {"--password", "x"}, std::nullopt,
                    64, "TULVA_PASSWORD"},
        RefusalCase{"guion con una linea mala", "@/malo.txt", "@/suite.ini", AsAna, Ana, 64, "linea 2"},
        RefusalCase{"guion que es una carpeta", "@", "@/suite.ini", AsAna, Ana, 64, "no se puede leer el guion"},
        RefusalCase{"sin configuracion", "@/guion.txt", "@/no-esta.ini", AsAna, Ana, 69,
                    "No se encuentra el archivo de configuracion"},
        RefusalCase{"guion que es una tuberia", "@/tuberia", "@/suite.ini", AsAna, Ana, 64, "tuberia: es una tuberia."},
        RefusalCase{"guion que es un dispositivo", "/dev/zero", "@/suite.ini", AsAna, Ana, 64,
                    "/dev/zero: es un dispositivo."},
        RefusalCase{"guion con un nulo", "@/nulo.txt", "@/suite.ini", AsAna, Ana, 64,
                    "linea 2: la linea tiene un caracter nulo"},
        RefusalCase{"configuracion que es una tuberia", "@/guion.txt", "@/tuberia", AsAna, Ana, 69,
                    "tuberia: es una tuberia."},
        RefusalCase{"configuracion que es una carpeta", "@/guion.txt", "@", AsAna, Ana, 69, ": es una carpeta."},
        RefusalCase{"descriptor de la clave cerrado", "@/guion.txt", "@/suite.ini", {"--user", "ana", "--password-fd", "9"},
                    std::nullopt, 77, "no se puede leer la clave del descriptor 9"},
        RefusalCase{"opcion desconocida", "@/guion.txt", "@/suite.ini", {"--user", "ana", "--modulo"}, Ana, 64,
                    "no se esperan"},
        RefusalCase{"sin archivo de usuarios", "@/guion.txt", "@/sin-usuarios.ini", AsAna, Ana, 77, "no-hay.txt"},
        RefusalCase{"sin modulo", "@/guion.txt", "@/suite.ini", {"--user", "ana", "--modules", "@"}, Ana, 69,
                    "No se puede cargar el modulo"},
        RefusalCase{"modulo sin puntos de entrada", "@/guion.txt", "@/suite.ini",
                    {"--user", "ana", "--modules", "@/ajeno"}, Ana, 69, "no exporta TULVA:INIT"}));


TEST_F(HostRun, SigtermEndsTheScriptCleanlyWithItsOwnCode) {
  const auto outcome = LongRun([](pid_t host, int out) {
    WaitForFirstLine(out);
    ::kill(host, SIGTERM);
  });
  EXPECT_EQ(outcome.exitCode, 128 + SIGTERM) << outcome.err;
  ASSERT_FALSE(outcome.lines.empty());
  auto last = outcome.lines.back();
  last.erase("n");  // the line's number in the run
  EXPECT_EQ(last, json::parse(R"({"tipo":"fin","codigo":143})"));
  const auto errors = outcome.Of("error");
  ASSERT_EQ(errors.size(), 1u) << outcome.out;
  EXPECT_NE(errors[0]["texto"].get<std::string>().find("senal 15"), std::string::npos) << errors[0];
  EXPECT_LT(outcome.Of("paso").size(), static_cast<std::size_t>(LongLines));
  // The shutdown ran: the menu's thread ended and its window closed before the end line.
  bool menuEnded = false;
  for (const auto& line : outcome.Of("hilo-terminado")) menuEnded |= line["procedimiento"] == "TULVA:TREEAPP";
  EXPECT_TRUE(menuEnded) << outcome.out;
  EXPECT_FALSE(outcome.Of("ventana-cerrada").empty());
}

// Waits, within a bound, until the host catches `signal` (its handlers are in place).
void WaitForHandler(pid_t host, int signal) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    std::ifstream status("/proc/" + std::to_string(host) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigCgt:", 0) == 0 && ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) != 0) return;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the host did not catch signal " << signal << " within 20 s";
    std::this_thread::yield();
  }
}

TEST_F(HostRun, SigtermClosesTheDesktopAsItsSalirOrTheLoginsCancelarDoes) {
#if defined(HOST_DESKTOP_UNDER_TSAN)
  GTEST_SKIP() << "Qt is not built with the thread sanitizer; the address sanitizer runs this test";
#endif
  // The windows' places are kept in the test's folder, not the user's.
  ::setenv("XDG_STATE_HOME", (folder_ / "estado").c_str(), 1);
  struct Case {
    const char* name;
    std::vector<std::string> user;        // with a user and a password the menu runs at once
    std::optional<std::string> password;  // without, the login dialog asks
  };
  const Case cases[] = {{"el marco", {"--user", "ana"}, std::string(AnaPassword)},
                        {"el dialogo de acceso", {}, std::nullopt}};
  for (const auto& c : cases) {
    std::vector<std::string> args{"--settings", (folder_ / "suite.ini").string()};
    args.insert(args.end(), c.user.begin(), c.user.end());
    // The desktop on the offscreen platform, for this test only.
    const auto outcome = RunHost(args, c.password,
                                 {.meanwhile =
                                      [](pid_t host, int) {
                                        WaitForHandler(host, SIGTERM);
                                        ::kill(host, SIGTERM);
                                      }},
                                 {"QT_QPA_PLATFORM=offscreen"});
    if (outcome.err.find("no tiene escritorio") != std::string::npos) GTEST_SKIP() << "built without the desktop";
    EXPECT_EQ(outcome.exitCode, 128 + SIGTERM) << c.name << "\n" << outcome.err;
    EXPECT_EQ(outcome.err.find(AnaPassword), std::string::npos);
  }
}

TEST_F(HostRun, ASecondSignalEndsAtOnce) {
  const auto outcome = LongRun([](pid_t host, int out) {
    WaitForFirstLine(out);
    ::kill(host, SIGTERM);
    ::kill(host, SIGINT);
  });
  // Whichever came second ended the process, without the end of the script.
  EXPECT_TRUE(outcome.exitCode == 128 + SIGTERM || outcome.exitCode == 128 + SIGINT) << outcome.exitCode;
  EXPECT_TRUE(outcome.Of("fin").empty()) << outcome.out.substr(outcome.out.size() > 300 ? outcome.out.size() - 300 : 0);
}

// A request to close wakes whatever the host waits on: an 'esperar' with a bound of an hour, a
// script read from a pipe whose writer never closes it. The run ends at once with the signal's
// code, and the shutdown (TULVA:KILL) runs when the module was loaded.
struct WakeCase {
  const char* name;
  bool fromPipe;  // the script on standard input, held open; else an 'esperar' in a file
  int signal;
};

void PrintTo(const WakeCase& item, std::ostream* out) { *out << item.name; }

class SignalWakes : public HostRun, public testing::WithParamInterface<WakeCase> {};

TEST_P(SignalWakes, TheRunEndsAtOnceWithTheSignalsCode) {
  const auto& c = GetParam();
  testsupport::WriteFile(folder_ / "guion.txt", "esperar ventana \"Nunca\" 3600000\ncerrar\n");
  testsupport::ProgramInput with{.bound = std::chrono::seconds(30)};
  with.meanwhile = [&](pid_t host, int out) {
    if (c.fromPipe) {
      WaitForHandler(host, c.signal);
    } else {
      ASSERT_TRUE(ReadUntil(out, "\"orden\":\"esperar")) << "the host did not begin to wait";
    }
    ::kill(host, c.signal);
  };
  std::vector<std::string> args = Headless(c.fromPipe ? "-" : "guion.txt", "ana");
  if (c.fromPipe) {
    with.input = "cerrar\n";
    with.holdInput = true;
  }
  const auto outcome = RunHost(args, std::string(AnaPassword), with);
  EXPECT_EQ(outcome.exitCode, 128 + c.signal) << outcome.err;
  if (c.fromPipe) {
    EXPECT_NE(outcome.err.find("senal " + std::to_string(c.signal) + ") mientras se leia el guion"), std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.out, "") << "nothing started";
    return;
  }
  const auto errors = outcome.Of("error");
  ASSERT_EQ(errors.size(), 1u) << outcome.out;
  EXPECT_EQ(errors[0]["linea"], 1) << errors[0];
  EXPECT_NE(errors[0]["texto"].get<std::string>().find("senal " + std::to_string(c.signal) + ") mientras se esperaba"),
            std::string::npos)
      << errors[0];
  bool menuEnded = false;
  for (const auto& line : outcome.Of("hilo-terminado")) menuEnded |= line["procedimiento"] == "TULVA:TREEAPP";
  EXPECT_TRUE(menuEnded) << "the shutdown did not run\n" << outcome.out;
  ASSERT_FALSE(outcome.Of("fin").empty());
  EXPECT_EQ(outcome.Of("fin").back()["codigo"], 128 + c.signal);
}

INSTANTIATE_TEST_SUITE_P(Waits, SignalWakes,
                         testing::Values(WakeCase{"EsperarTerm", false, SIGTERM}, WakeCase{"EsperarInt", false, SIGINT},
                                         WakeCase{"TuberiaTerm", true, SIGTERM}, WakeCase{"TuberiaInt", true, SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

// The password's descriptor is never one the host needs afterwards: standard output and error are
// refused, standard input only without a script on it; once read it stays open on /dev/null.
struct PasswordFdCase {
  const char* name;
  const char* fd;
  bool scriptOnInput;
  int exitCode;
  const char* says;  // on standard error; empty: the run goes as usual
};

void PrintTo(const PasswordFdCase& item, std::ostream* out) { *out << item.name; }

class PasswordDescriptor : public HostRun, public testing::WithParamInterface<PasswordFdCase> {};

TEST_P(PasswordDescriptor, IsNeverOneTheHostNeeds) {
  const auto& c = GetParam();
  testsupport::WriteFile(folder_ / "guion.txt", "pulsar ?Button7\ncerrar\n");
  const auto args = Headless(c.scriptOnInput ? "-" : "guion.txt", "ana", {"--password-fd", c.fd});
  // A host that refuses at once reads nothing: no input is left for it to refuse.
  const auto outcome =
      RunHost(args, std::nullopt, {.input = *c.says == '\0' ? std::string(AnaPassword) + "\n" : std::string()});
  EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
  if (*c.says != '\0') {
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    return;
  }
  // Every line got out, to the end.
  ASSERT_FALSE(outcome.Of("fin").empty()) << outcome.out << outcome.err;
  EXPECT_EQ(outcome.Of("paso").size(), 2u);
  EXPECT_EQ(outcome.Of("fin").back()["codigo"], 2);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, PasswordDescriptor,
    testing::Values(PasswordFdCase{"EntradaConGuionEnArchivo", "0", false, 2, ""},
                    PasswordFdCase{"EntradaConGuionEnLaEntrada", "0", true, 64, "--password-fd 0 y --script -"},
                    PasswordFdCase{"Salida", "1", false, 64, "--password-fd 1 es la salida estandar"},
                    PasswordFdCase{"SalidaDeErrores", "2", false, 64, "--password-fd 2 es la salida de errores"}),
    [](const auto& info) { return std::string(info.param.name); });

// Standard output that takes no line (closed, or a full device) is an error, never a success.
struct LostOutputCase {
  const char* name;
  testsupport::ProgramInput::Output output;
  const char* says;
};

void PrintTo(const LostOutputCase& item, std::ostream* out) { *out << item.name; }

class LostOutput : public HostRun, public testing::WithParamInterface<LostOutputCase> {};

TEST_P(LostOutput, EndsWithAnErrorAndAMessage) {
  testsupport::WriteFile(folder_ / "guion.txt", "cerrar\n");
  const auto outcome =
      RunHost(Headless("guion.txt", "ana"), std::string(AnaPassword), {.output = GetParam().output});
  EXPECT_EQ(outcome.exitCode, 70) << outcome.err;
  EXPECT_NE(outcome.err.find(GetParam().says), std::string::npos) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, LostOutput,
    testing::Values(LostOutputCase{"Cerrada", testsupport::ProgramInput::Output::Closed, "la salida estandar esta cerrada"},
                    LostOutputCase{"Llena", testsupport::ProgramInput::Output::Full,
                                   "no se pudo escribir la linea 1 en la salida estandar (no queda espacio en el disco)"}),
    [](const auto& info) { return std::string(info.param.name); });


TEST_F(HostRun, ThePasswordLeavesTheEnvironmentAtOnce) {
  std::string environment;
  const auto outcome = LongRun([&environment](pid_t host, int out) {
    WaitForFirstLine(out);
    // The host waits on its output now: what it started with is still there.
    environment = testsupport::ReadFile("/proc/" + std::to_string(host) + "/environ");
  });
  EXPECT_EQ(outcome.exitCode, 2) << outcome.err;
  ASSERT_FALSE(environment.empty());
  EXPECT_EQ(environment.find(AnaPassword), std::string::npos) << "the password stayed in /proc/<pid>/environ";
}

TEST_F(HostRun, ThePasswordComesFromADescriptor) {
  testsupport::WriteFile(folder_ / "guion.txt", "pulsar ?Button7\nelegir ?List1 \"Modulo de Administracion\"\ncerrar\n");
  const auto fromFd3 = Headless("guion.txt", "ana", {"--password-fd", "3"});
  const auto outcome = RunHost(fromFd3, std::nullopt, {.onFd3 = std::string(AnaPassword) + "\n"});
  EXPECT_EQ(outcome.exitCode, 2) << outcome.err;
  const auto programs = outcome.Of("programa");
  ASSERT_EQ(programs.size(), 1u) << outcome.out << outcome.err;
  EXPECT_EQ(programs[0]["argumentos"], json::parse(R"(["ana,<secret>,S,ADM,ACME"])"));
  EXPECT_EQ(outcome.out.find(AnaPassword), std::string::npos);
  // A wrong one read the same way is refused like any other.
  const auto wrong = RunHost(fromFd3, std::nullopt, {.onFd3 = std::string("Ana-h5-mala\n")});
  EXPECT_EQ(wrong.exitCode, 77);
  EXPECT_NE(wrong.err.find("Usuario o clave incorrectos."), std::string::npos) << wrong.err;
}


// Every text of a line but the kinds ("tipo"), which are words of the format, never data.
void Strings(const json& value, std::vector<std::string>& out) {
  if (value.is_string()) out.push_back(value.get<std::string>());
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      if (key != "tipo") Strings(item, out);
    }
  } else if (value.is_array()) {
    for (const auto& item : value) Strings(item, out);
  }
}

class HostPassword : public HostRun, public testing::WithParamInterface<const char*> {};

TEST_P(HostPassword, EveryLineParsesAndNoTextHoldsIt) {
  const std::string password = GetParam();
  auto users = host::UsersFile::Read(folder_ / "usuarios.txt");
  ASSERT_EQ(users.SetPassword("ana", password, std::nullopt, std::nullopt, host::HashCost::Minimum), std::nullopt);
  testsupport::WriteFile(folder_ / "guion.txt",
                         "pulsar ?Button7\nescribir ?loc:find \"accion\"\nelegir ?List1 \"Plan de Accion\"\n"
                         "ventana \"DUNF:BRWHEPA\"\npulsar ?Cerrar\nventana \"Sistema de Evaluacion\"\n"
                         "responder Cancelar\ntecla Alt+F12\nelegir ?List1 \"Modulo de Administracion\"\ncerrar\n");
  const auto outcome = RunHost(Headless("guion.txt", "ana"), password);
  // RunHost fails the test on any line that does not parse or does not follow the schema.
  EXPECT_EQ(outcome.exitCode, 2) << outcome.err;
  EXPECT_EQ(outcome.lines.size(), static_cast<std::size_t>(std::count(outcome.out.begin(), outcome.out.end(), '\n')));
  for (const auto& line : outcome.lines) {
    std::vector<std::string> texts;
    Strings(line, texts);
    for (const auto& text : texts) EXPECT_EQ(text.find(password), std::string::npos) << line.dump();
  }
  const auto programs = outcome.Of("programa");
  ASSERT_EQ(programs.size(), 1u) << outcome.out;
  EXPECT_EQ(programs[0]["argumentos"], json::parse(R"(["ana,<secret>,S,ADM,ACME"])"));
  auto last = outcome.lines.back();
  last.erase("n");  // the line's number in the run
  EXPECT_EQ(last, json::parse(R"({"tipo":"fin","codigo":2})"));
}

// One digit, a number the lines hold, the name of a key and of a kind, a key the script presses.
INSTANTIATE_TEST_SUITE_P(Passwords, HostPassword, testing::Values("1", "2", "0", "tipo", "ventana", "F12", "Tulva001"));

TEST_F(HostRun, ReadsTheScriptFromStandardInput) {
  const auto outcome = RunHost(Headless("-", "ana"), std::string(AnaPassword), {.input = "pulsar ?Button7\ncerrar\n"});
  EXPECT_EQ(outcome.Of("paso").size(), 2u) << outcome.out << outcome.err;
}

TEST_F(HostRun, SetPasswordFromStandardInputThenLogsIn) {
  const auto settings = (folder_ / "suite.ini").string();
  const auto set = RunHost({"--settings", settings, "--set-password", "luis"}, std::nullopt, {.input = "Nueva-h5-clave\n"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.err.find("Nueva-h5-clave"), std::string::npos);
  const auto file = host::UsersFile::Read(folder_ / "usuarios.txt");
  EXPECT_TRUE(file.Verify("luis", "Nueva-h5-clave"));
  EXPECT_FALSE(file.Verify("luis", LuisPassword));
  EXPECT_TRUE(file.Verify("ana", AnaPassword));
  testsupport::WriteFile(folder_ / "guion.txt", "cerrar\n");
  const auto run = RunHost(Headless("guion.txt", "luis"), std::string("Nueva-h5-clave"));
  EXPECT_FALSE(run.Of("ventana").empty()) << run.err;
  EXPECT_EQ(run.out.find("Nueva-h5-clave"), std::string::npos);
}

TEST_F(HostRun, AHeadlessRunLoadsNoQtLibrary) {
  testsupport::WriteFile(folder_ / "guion.txt", "pulsar ?Button7\ncerrar\n");
  // The dynamic loader names every file it loads on standard error.
  const auto outcome = RunHost(Headless("guion.txt", "ana"), std::string(AnaPassword), {}, {"LD_DEBUG=files"});
  EXPECT_EQ(outcome.exitCode, 2) << outcome.out;
  EXPECT_NE(outcome.err.find("libTULVA.so"), std::string::npos) << "the loader said nothing of what it loaded";
  for (const char* library : {"libQt6", "libqtdisplay", "libevaluacion-escritorio"}) {
    EXPECT_EQ(outcome.err.find(library), std::string::npos) << library << " is loaded headless";
  }
}

TEST(HostDemonstration, RunsOnItsOwnSettingsWithTheDemonstrationPassword) {
  const auto script = fs::path(HOST_PROGRAM).parent_path() / "settings" / "demo.script";
  const auto outcome = RunHost({"--headless", "--script", script.string()}, std::string("demo"));
  EXPECT_TRUE(outcome.Of("error").empty()) << outcome.out << outcome.err;
  EXPECT_FALSE(outcome.Of("programa").empty()) << outcome.out;
  EXPECT_EQ(outcome.out.find("demo,"), std::string::npos);
  EXPECT_EQ(outcome.out.find(",demo"), std::string::npos);
}


}  // namespace
