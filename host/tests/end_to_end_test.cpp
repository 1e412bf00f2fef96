// The built host, run headless against the real modules and a policy file, as an integrator runs
// it: a script in, JSON lines out.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "users.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
  std::vector<json> lines;  // stdout, one JSON object per line

  std::vector<json> Of(const std::string& kind) const {
    std::vector<json> found;
    for (const auto& line : lines) {
      if (line.value("tipo", "") == kind) found.push_back(line);
    }
    return found;
  }
  // The last snapshot written of the window named `name`.
  std::optional<json> LastWindow(const std::string& name) const {
    std::optional<json> last;
    for (const auto& line : Of("ventana")) {
      if (line["nombre"] == name) last = line;
    }
    return last;
  }
};

const json* ControlOf(const json& window, const std::string& name) {
  for (const auto& control : window["controles"]) {
    if (control["nombre"] == name) return &control;
  }
  return nullptr;
}

// Runs the host with `arguments`, the password in the environment when given, and waits for its
// end within a bound; a host still running then is killed and the test fails.
Outcome RunHost(const std::vector<std::string>& arguments, const std::optional<std::string>& password,
                const std::string& input = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("TULVA_PASSWORD=", 0) != 0) env.emplace_back(*e);
  }
  if (password) env.push_back("TULVA_PASSWORD=" + *password);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{HOST_PROGRAM};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int in[2], out[2], err[2];
  EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, HOST_PROGRAM, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  Outcome outcome;
  if (spawned != 0) {
    ADD_FAILURE() << "the host did not start";
    return outcome;
  }
  if (!input.empty()) {
    EXPECT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  }
  ::close(in[1]);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&outcome.out, &outcome.err};
  int open = 2;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      ADD_FAILURE() << "the host did not end within its bound";
      break;
    }
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const auto n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& fd : fds) {
    if (fd.fd >= 0) {
      ::close(fd.fd);
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Under a sanitizer, the host's own report fails the test that ran it.
  for (const char* report : {"Sanitizer", "runtime error:"}) {
    EXPECT_EQ(outcome.err.find(report), std::string::npos) << outcome.err;
  }
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::istringstream lines(outcome.out);
  for (std::string line; std::getline(lines, line);) {
    try {
      outcome.lines.push_back(json::parse(line));
    } catch (const json::exception&) {
      ADD_FAILURE() << "not a JSON line: " << line;
    }
  }
  return outcome;
}

// The demonstration settings and policy, with a users file of this test's own passwords.
class HostRun : public testing::Test {
 public:
  static constexpr const char* AnaPassword = "Ana-h5-secreta";
  static constexpr const char* LuisPassword = "Luis-h5-secreta";


 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("h5-anfitrion-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    for (const char* file : {"suite.ini", "seguridad.ini"}) {
      fs::copy_file(fs::path(HOST_SETTINGS_SOURCE) / file, folder_ / file);
    }
    auto users = host::UsersFile::Empty(folder_ / "usuarios.txt");
    ASSERT_EQ(users.SetPassword("ana", AnaPassword, std::string("ADM"), std::string("ACME"), host::HashCost::Minimum),
              std::nullopt);
    ASSERT_EQ(users.SetPassword("luis", LuisPassword, std::string("EVA"), std::string("ACME"), host::HashCost::Minimum),
              std::nullopt);
  }
  void TearDown() override { fs::remove_all(folder_); }

  Outcome Script(const std::string& user, const std::string& script, std::vector<std::string> extra = {}) {
    const auto path = folder_ / "guion.txt";
    std::ofstream(path) << script;
    std::vector<std::string> args{"--headless", "--script", path.string(), "--settings",
                                  (folder_ / "suite.ini").string(), "--user", user};
    args.insert(args.end(), extra.begin(), extra.end());
    auto outcome = RunHost(args, user == "luis" ? LuisPassword : AnaPassword);
    for (const char* secret : {AnaPassword, LuisPassword}) {
      EXPECT_EQ(outcome.out.find(secret), std::string::npos) << "the password is in the output";
      EXPECT_EQ(outcome.err.find(secret), std::string::npos) << "the password is on standard error";
    }
    return outcome;
  }

  fs::path folder_;
};

struct UserCase {
  const char* user;
  std::size_t rows;
  const char* firstRow;
  const char* lastRow;
  bool helpButtonHidden;   // ?Button4
  bool expandDisabled;     // ?Button7
};

class HostUser : public HostRun, public testing::WithParamInterface<UserCase> {};

TEST_P(HostUser, GetsTheRowsAndControlsThePolicyGivesThem) {
  const auto& c = GetParam();
  const auto outcome = Script(c.user, "ventana \"Sistema de Evaluacion\"\ncerrar\n");
  const auto menu = outcome.LastWindow("Tulva001");
  ASSERT_TRUE(menu.has_value()) << outcome.out << outcome.err;
  EXPECT_EQ((*menu)["titulo"], "Sistema de Evaluacion");
  EXPECT_EQ((*menu)["oculta"], false);
  const auto* list = ControlOf(*menu, "?List1");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ((*list)["filas"].size(), c.rows);
  EXPECT_EQ((*list)["filas"].front()["texto"].get<std::string>().substr(0, std::string(c.firstRow).size()),
            c.firstRow);
  EXPECT_EQ((*list)["filas"].back()["texto"].get<std::string>().substr(0, std::string(c.lastRow).size()), c.lastRow);
  // Collapsed: the first row has children, so its level is negative.
  EXPECT_LT((*list)["filas"].front()["nivel"].get<int>(), 0);
  EXPECT_EQ((*ControlOf(*menu, "?Button4"))["oculto"], c.helpButtonHidden);
  EXPECT_EQ((*ControlOf(*menu, "?Button7"))["deshabilitado"], c.expandDisabled);
  EXPECT_EQ((*ControlOf(*menu, "?Button8"))["oculto"], false);
  EXPECT_EQ((*ControlOf(*menu, "?Button8"))["deshabilitado"], false);
  // The menu told thread 1 that it started.
  const auto notes = outcome.Of("aviso");
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.front()["codigo"], 1);
  EXPECT_EQ(notes.front()["parametro"], 0);
  // Closed by the user: its thread ended, and the host exits with the menu's response.
  EXPECT_FALSE(outcome.Of("ventana-cerrada").empty());
  ASSERT_FALSE(outcome.Of("fin").empty());
  EXPECT_EQ(outcome.Of("fin").back()["codigo"], outcome.exitCode);
  EXPECT_NE(outcome.exitCode, 64);
  EXPECT_LT(outcome.exitCode, 64) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(Users, HostUser,
                         testing::Values(UserCase{"ana", 36, "Administracion", "Generar Ayuda sobre...", false, false},
                                         UserCase{"luis", 30, "Evaluacion", "Ayuda", true, true}));

struct LaunchCase {
  const char* row;
  const char* procedure;
  const char* parameters;
};

class HostLaunch : public HostRun, public testing::WithParamInterface<LaunchCase> {};

TEST_P(HostLaunch, StartsTheEntrysProcedureOnAThreadWithItsParameters) {
  const auto& c = GetParam();
  const auto outcome =
      Script("luis", std::string("pulsar ?Button8\nelegir ?List1 \"") + c.row + "\"\nventana \"" + c.procedure +
                         "\"\npulsar ?Cerrar\n");
  EXPECT_EQ(outcome.Of("error").size(), 0u) << outcome.out;
  std::optional<json> started;
  for (const auto& line : outcome.Of("hilo-iniciado")) {
    if (line["procedimiento"] == c.procedure) started = line;
  }
  ASSERT_TRUE(started.has_value()) << outcome.out;
  EXPECT_EQ((*started)["parametros"], json::parse(c.parameters));
  const auto thread = (*started)["hilo"];
  bool ended = false;
  for (const auto& line : outcome.Of("hilo-terminado")) ended = ended || line["hilo"] == thread;
  EXPECT_TRUE(ended) << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(Entries, HostLaunch,
                         testing::Values(LaunchCase{"Plan de Accion", "DUNF:BRWHEPA", R"([""])"},
                                         LaunchCase{"Planes de Accion", "DUNF:SLCHEPA", R"(["","C"])"},
                                         LaunchCase{"Evaluaciones", "DUNF:SLCHEVEC", "[]"},
                                         LaunchCase{"Tabla de Valoraciones", "DUNF:SLCHETVV", R"([""])"}));

struct ActionCase {
  const char* line;
  const char* control;
  std::function<json(const json&)> read;  // what to look at in the control
  json expected;
};

TEST_F(HostRun, ActsOnTheMenuAsItsUserWould) {
  const auto level = [](int row) { return [row](const json& c) { return c["filas"][row - 1]["nivel"]; }; };
  const auto field = [](const char* key) { return [key](const json& c) { return c[key]; }; };
  const std::vector<ActionCase> cases{
      {"expandir ?List1 \"Evaluacion\"", "?List1", level(1), 1},  // luis's first row: the evaluation branch
      {"contraer ?List1 1", "?List1", level(1), -1},
      {"resaltar ?List1 3", "?loc:find", field("valor"), "Evaluacion"},  // the search box follows, no blanks
      {"resaltar ?List1 3", "?List1", field("filaElegida"), 3},
      {"marcar ?LOC:EXACT", "?LOC:EXACT", field("valor"), "1"},
      {"desmarcar ?LOC:EXACT", "?LOC:EXACT", field("valor"), "0"},
      // The tree list follows the window: 9 narrower and 89 lower than it.
      {"tamano 232 372", "?List1", [](const json& c) { return c["posicion"]; },
       json::parse(R"({"x":4,"y":61,"ancho":223,"alto":283})")},
  };
  std::string script;
  for (const auto& c : cases) script += std::string(c.line) + "\n";
  const auto outcome = Script("luis", script + "cerrar\n");
  ASSERT_TRUE(outcome.Of("error").empty()) << outcome.out;
  // The menu as it stands after each line.
  std::vector<json> after;
  std::optional<json> menu;
  for (const auto& line : outcome.lines) {
    if (line["tipo"] == "paso" && menu) after.push_back(*menu);
    if (line["tipo"] == "ventana" && line["nombre"] == "Tulva001") menu = line;
  }
  ASSERT_GE(after.size(), cases.size() + 1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& state = after[i + 1];
    const auto* control = ControlOf(state, cases[i].control);
    ASSERT_NE(control, nullptr) << cases[i].control;
    EXPECT_EQ(cases[i].read(*control), cases[i].expected) << cases[i].line;
  }
}

TEST_F(HostRun, AltF12AsksForConfirmationAndCancelStopsThere) {
  const auto outcome = Script("ana", "responder Cancelar\ntecla Alt+F12\ncerrar\n");
  const auto boxes = outcome.Of("mensaje");
  ASSERT_EQ(boxes.size(), 1u) << outcome.out;
  EXPECT_EQ(boxes[0]["texto"], "Define Seguridad en tulva\n para el Procedimiento :\n ? Tulva:TreeApp");
  EXPECT_EQ(boxes[0]["titulo"], "TULVA VERSION 3.2");
  EXPECT_EQ(boxes[0]["icono"], "informacion");
  EXPECT_EQ(boxes[0]["botones"], json::parse(R"(["Si","Cancelar"])"));
  EXPECT_EQ(boxes[0]["predeterminado"], "Cancelar");
  EXPECT_EQ(boxes[0]["respuesta"], "Cancelar");
  // Cancel opens no security definition window.
  for (const auto& window : outcome.Of("ventana")) {
    EXPECT_EQ(window["titulo"].get<std::string>().rfind("Seguridad", 0), std::string::npos) << window["titulo"];
  }
  EXPECT_TRUE(outcome.Of("error").empty());
}

TEST_F(HostRun, ABoxNobodyAnsweredEndsTheRunWithAClearError) {
  const auto outcome = Script("ana", "tecla Alt+F12\npulsar ?Button7\n");
  EXPECT_EQ(outcome.exitCode, 70);
  const auto errors = outcome.Of("error");
  ASSERT_EQ(errors.size(), 1u) << outcome.out;
  EXPECT_NE(errors[0]["texto"].get<std::string>().find("Nadie respondio"), std::string::npos);
  // The run stopped at the line that asked: the next line never ran.
  for (const auto& step : outcome.Of("paso")) EXPECT_NE(step["orden"], "pulsar ?Button7");
  ASSERT_FALSE(outcome.Of("fin").empty());
  EXPECT_EQ(outcome.Of("fin").back()["codigo"], 70);
}

TEST_F(HostRun, AnAnswerNoBoxAskedForIsAnError) {
  const auto outcome = Script("ana", "responder Si\ncerrar\n");
  EXPECT_EQ(outcome.exitCode, 70);
  EXPECT_EQ(outcome.Of("error").size(), 1u) << outcome.out;
}

TEST_F(HostRun, TheHiddenMenuShowsAgain) {
  // ana's menu hides itself after a launch; the end of the procedure's thread shows it again.
  const auto outcome = Script("ana",
                              "pulsar ?Button4\n"
                              "mostrar-menu\n"
                              "elegir ?List1 \"Planes de Accion\"\n"
                              "ventana \"DUNF:SLCHEPA\"\n"
                              "pulsar ?Cerrar\n");
  std::vector<bool> hidden;
  for (const auto& window : outcome.Of("ventana")) {
    if (window["nombre"] == "Tulva001") hidden.push_back(window["oculta"]);
  }
  EXPECT_EQ(hidden, (std::vector<bool>{false, true, false, true, false})) << outcome.out;
  std::vector<long> hideNotes;
  for (const auto& note : outcome.Of("aviso")) {
    if (note["codigo"] == 2) hideNotes.push_back(note["parametro"]);
  }
  ASSERT_EQ(hideNotes.size(), 2u) << outcome.out;
  EXPECT_EQ(hideNotes[0], 0);  // the hide button: no thread
  EXPECT_GT(hideNotes[1], 0);  // the launch: its thread
  const auto shown = outcome.Of("mostrar-menu");
  ASSERT_EQ(shown.size(), 1u) << outcome.out;
  EXPECT_EQ(shown[0]["hiloTerminado"], hideNotes[1]);
}

TEST_F(HostRun, TheAdministrationProgramGetsThePasswordMasked) {
  const auto outcome = Script("ana", "pulsar ?Button7\nelegir ?List1 \"Modulo de Administracion\"\ncerrar\n");
  const auto programs = outcome.Of("programa");
  ASSERT_EQ(programs.size(), 1u) << outcome.out << outcome.err;
  EXPECT_EQ(programs[0]["programa"], "KoPRE.exe");
  EXPECT_EQ(programs[0]["argumentos"], json::parse(R"(["ana,<secret>,S,ADM,ACME"])"));
}

TEST_F(HostRun, SecurityTraceSaysWhoMaySeeWhat) {
  const auto outcome = Script("luis", "cerrar\n", {"--trace", "security"});
  bool kopreRefused = false;
  for (const auto& line : outcome.Of("seguridad")) {
    if (line["operacion"] == "O_VERIFI" && line["argumentos"].size() == 3 && line["argumentos"][2] == "KOPRE") {
      kopreRefused = line["respuesta"] == "0";
      EXPECT_FALSE(line["motivo"].get<std::string>().empty());
    }
  }
  EXPECT_TRUE(kopreRefused) << outcome.out;
}

TEST_F(HostRun, TheSameScriptWritesTheSameLines) {
  const std::string script =
      "pulsar ?Button7\nescribir ?loc:find \"accion\"\nresaltar ?List1 5\nelegir ?List1 \"Planes de Accion\"\n"
      "ventana \"DUNF:SLCHEPA\"\npulsar ?Cerrar\nventana Tulva001\ntamano 232 372\ncerrar\n";
  const auto first = Script("ana", script);
  const auto second = Script("ana", script);
  EXPECT_FALSE(first.out.empty());
  EXPECT_EQ(first.out, second.out);
}

struct RefusalCase {
  const char* name;
  std::vector<std::string> arguments;
  std::optional<std::string> password;
  int exitCode;
  const char* says;
};

class HostRefuses : public HostRun, public testing::WithParamInterface<RefusalCase> {};

TEST_P(HostRefuses, ClearlyAndWithoutRunning) {
  const auto& c = GetParam();
  std::ofstream(folder_ / "guion.txt") << "cerrar\n";
  std::ofstream(folder_ / "malo.txt") << "cerrar\nsaltar ?Button1\n";
  std::ofstream(folder_ / "sin-usuarios.ini")
      << "[Sesion]\nUsuario=ana\n[Seguridad]\nPolitica=seguridad.ini\n[Usuarios]\nArchivo=no-hay.txt\n";
  // A library that exports none of the module's entry points, under the module's name.
  fs::create_directories(folder_ / "ajeno");
  fs::copy_file(fs::path(HOST_PROGRAM).parent_path() / "libWOX71.so", folder_ / "ajeno" / "libTULVA.so");
  std::vector<std::string> args;
  for (auto arg : c.arguments) {
    for (auto at = arg.find('@'); at != std::string::npos; at = arg.find('@')) arg.replace(at, 1, folder_.string());
    args.push_back(arg);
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

INSTANTIATE_TEST_SUITE_P(
    Cases, HostRefuses,
    testing::Values(
        RefusalCase{"clave equivocada",
                    {"--headless", "--script", "@/guion.txt", "--settings", "@/suite.ini", "--user", "luis"},
                    std::string("Luis-h5-mala"), 77, "Usuario o clave incorrectos."},
        RefusalCase{"usuario desconocido",
                    {"--headless", "--script", "@/guion.txt", "--settings", "@/suite.ini", "--user", "pedro"},
                    std::string(HostRun::AnaPassword), 77, "Usuario o clave incorrectos."},
        RefusalCase{"sin clave",
                    {"--headless", "--script", "@/guion.txt", "--settings", "@/suite.ini", "--user", "ana"},
                    std::nullopt, 77, "TULVA_PASSWORD"},
        RefusalCase{"clave en la linea de orden",
                    {"--headless", "--script", "@/guion.txt", "--settings", "@/suite.ini", "--password", "x"},
                    std::nullopt, 64, "TULVA_PASSWORD"},
        RefusalCase{"guion con una linea mala",
                    {"--headless", "--script", "@/malo.txt", "--settings", "@/suite.ini", "--user", "ana"},
                    std::string(HostRun::AnaPassword), 64, "linea 2"},
        RefusalCase{"guion que es una carpeta",
                    {"--headless", "--script", "@", "--settings", "@/suite.ini", "--user", "ana"},
                    std::string(HostRun::AnaPassword), 64, "no se puede leer el guion"},
        RefusalCase{"sin configuracion",
                    {"--headless", "--script", "@/guion.txt", "--settings", "@/no-esta.ini", "--user", "ana"},
                    std::string(HostRun::AnaPassword), 69, "no-esta.ini"},
        RefusalCase{"opcion desconocida",
                    {"--headless", "--script", "@/guion.txt", "--settings", "@/suite.ini", "--user", "ana", "--modulo"},
                    std::string(HostRun::AnaPassword), 64, "no se esperan"},
        RefusalCase{"sin archivo de usuarios",
                    {"--headless", "--script", "@/guion.txt", "--settings", "@/sin-usuarios.ini", "--user", "ana"},
                    std::string(HostRun::AnaPassword), 77, "no-hay.txt"},
        RefusalCase{"sin modulo",
                    {"--headless", "--script", "@/guion.txt", "--settings", "@/suite.ini", "--user", "ana",
                     "--modules", "@"},
                    std::string(HostRun::AnaPassword), 69, "No se puede cargar el modulo"},
        RefusalCase{"modulo sin puntos de entrada",
                    {"--headless", "--script", "@/guion.txt", "--settings", "@/suite.ini", "--user", "ana",
                     "--modules", "@/ajeno"},
                    std::string(HostRun::AnaPassword), 69, "no exporta TULVA:INIT"}));

TEST_F(HostRun, ReadsTheScriptFromStandardInput) {
  const auto outcome = RunHost({"--headless", "--script", "-", "--settings", (folder_ / "suite.ini").string(),
                                "--user", "ana"},
                               std::string(AnaPassword), "pulsar ?Button7\ncerrar\n");
  EXPECT_EQ(outcome.Of("paso").size(), 2u) << outcome.out << outcome.err;
}

TEST_F(HostRun, SetPasswordFromStandardInputThenLogsIn) {
  const auto settings = (folder_ / "suite.ini").string();
  const auto set = RunHost({"--settings", settings, "--set-password", "luis"}, std::nullopt, "Nueva-h5-clave\n");
  ASSERT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.err.find("Nueva-h5-clave"), std::string::npos);
  const auto file = host::UsersFile::Read(folder_ / "usuarios.txt");
  EXPECT_TRUE(file.Verify("luis", "Nueva-h5-clave"));
  EXPECT_FALSE(file.Verify("luis", LuisPassword));
  EXPECT_TRUE(file.Verify("ana", AnaPassword));
  std::ofstream(folder_ / "guion.txt") << "cerrar\n";
  const auto run = RunHost({"--headless", "--script", (folder_ / "guion.txt").string(), "--settings", settings,
                            "--user", "luis"},
                           std::string("Nueva-h5-clave"));
  EXPECT_FALSE(run.Of("ventana").empty()) << run.err;
  EXPECT_EQ(run.out.find("Nueva-h5-clave"), std::string::npos);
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
