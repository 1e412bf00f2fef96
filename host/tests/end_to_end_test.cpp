// The built host, run headless against the real modules and a policy file, as an integrator runs
// it: a script in, JSON lines out.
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

#include <algorithm>
#include <chrono>
#include <map>
#include <csignal>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "json_schema.h"
#include "users.h"
#include "testsupport/files.h"
#include "testsupport/process.h"
#include "testsupport/scratch.h"
#include "testsupport/users_file.h"
#include "testsupport/wait.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Outcome : testsupport::ProgramRun {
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

// What a test's `meanwhile` read of the host's standard output, to be put back before the rest.
std::string& Consumed() {
  static std::string consumed;
  return consumed;
}

// Reads the host's output, keeping it for the outcome, until it holds `text` or ends; false then.
bool ReadUntil(int out, const std::string& text) {
  std::string& consumed = Consumed();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (consumed.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{out, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1) return false;
    char block[4096];
    const auto got = ::read(out, block, sizeof block);
    if (got <= 0) return false;
    consumed.append(block, static_cast<std::size_t>(got));
  }
  return true;
}

// What the host and what it starts (KoPRE.exe) read to find a screen; a test that wants one says
// so in its own environment.
bool NamesAScreenOrAPassword(const std::string& entry) {
  for (const char* name : {"TULVA_PASSWORD=", "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}) {
    if (entry.rfind(name, 0) == 0) return true;
  }
  return false;
}

// Runs the host with `arguments`, the password in the environment when given, and waits for its
// end within a bound; a host still running then is killed and the test fails. The host runs
// without a screen, whatever the test's own environment holds, unless `extraEnvironment` names one.
Outcome RunHost(const std::vector<std::string>& arguments, const std::optional<std::string>& password,
                const testsupport::ProgramInput& with = {}, const std::vector<std::string>& extraEnvironment = {}) {
  std::vector<std::string> env;
  for (auto& e : testsupport::CurrentEnvironment()) {
    if (!NamesAScreenOrAPassword(e)) env.push_back(std::move(e));
  }
  if (password) env.push_back("TULVA_PASSWORD=" + *password);
  env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
  Consumed().clear();
  Outcome outcome;
  static_cast<testsupport::ProgramRun&>(outcome) = testsupport::RunProgram(HOST_PROGRAM, arguments, std::move(env), with);
  // What the test read of standard output while the host ran comes first.
  if (with.meanwhile) outcome.out = Consumed() + outcome.out;
  static const auto schema = host::testing::JsonSchema::Load(HOST_SCHEMA);
  for (const auto& line : testsupport::Lines(outcome.out)) {
    try {
      outcome.lines.push_back(json::parse(line));
    } catch (const json::exception&) {
      ADD_FAILURE() << "not a JSON line: " << line;
      continue;
    }
    // Every line follows the published schema, and the lines are numbered 1, 2, ... as written.
    const auto problems = schema.Problems(outcome.lines.back());
    EXPECT_TRUE(problems.empty()) << line << "\n" << (problems.empty() ? "" : problems.front());
    EXPECT_EQ(outcome.lines.back().value("n", 0L), static_cast<long>(outcome.lines.size())) << line;
  }
  return outcome;
}

// A script whose every line changes the menu, long enough that its output fills any pipe: a host
// whose output is not read waits at its first lines.
constexpr int LongLines = 400;
std::string LongScript(int lines) {
  std::string script;
  for (int i = 0; i < lines; ++i) script += i % 2 == 0 ? "resaltar ?List1 2\n" : "resaltar ?List1 1\n";
  return script + "cerrar\n";
}

// The demonstration settings and policy, with a users file of this test's own passwords.
class HostRun : public testing::Test {
 public:
  static constexpr const char* AnaPassword = "Ana-h5-secreta";
  static constexpr const char* LuisPassword = "Luis-h5-secreta";


 protected:
  void SetUp() override {
    for (const char* file : {"suite.ini", "seguridad.ini"}) {
      fs::copy_file(fs::path(HOST_SETTINGS_SOURCE) / file, folder_ / file);
    }
    testsupport::WriteUsersFile(folder_ / "usuarios.txt",
                                {{"ana", AnaPassword, "ADM", "ACME"}, {"luis", LuisPassword, "EVA", "ACME"}});
  }

  // The arguments of a headless run of the folder's `script` ("-": standard input) as `user`, on
  // the folder's settings, and then `extra`.
  std::vector<std::string> Headless(const std::string& script, const std::string& user,
                                    const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> args{"--headless", "--script", script == "-" ? script : (folder_ / script).string(),
                                  "--settings", (folder_ / "suite.ini").string(), "--user", user};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  Outcome Script(const std::string& user, const std::string& script, std::vector<std::string> extra = {}) {
    testsupport::WriteFile(folder_ / "guion.txt", script);
    auto outcome = RunHost(Headless("guion.txt", user, extra), user == "luis" ? LuisPassword : AnaPassword);
    for (const char* secret : {AnaPassword, LuisPassword}) {
      EXPECT_EQ(outcome.out.find(secret), std::string::npos) << "the password is in the output";
      EXPECT_EQ(outcome.err.find(secret), std::string::npos) << "the password is on standard error";
    }
    return outcome;
  }

  // ana's run of a long script, with `meanwhile` done while the host runs.
  Outcome LongRun(std::function<void(pid_t host, int out)> meanwhile) {
    testsupport::WriteFile(folder_ / "largo.txt", LongScript(LongLines));
    return RunHost(Headless("largo.txt", "ana"), std::string(AnaPassword), {.meanwhile = std::move(meanwhile)});
  }

  testsupport::ScratchFolder scratch_{"h5-anfitrion"};
  const fs::path folder_ = scratch_.Path();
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
  const char* title;     // what its window says, and what the frames list
  const char* windowBy;  // how the script names the window: the procedure, the caption or the title
  const char* waitBy;    // how it names the thread it waits for the end of
};

class HostLaunch : public HostRun, public testing::WithParamInterface<LaunchCase> {};

TEST_P(HostLaunch, StartsTheEntrysProcedureOnAThreadWithItsParameters) {
  const auto& c = GetParam();
  const auto outcome =
      Script("luis", std::string("pulsar ?Button8\nelegir ?List1 \"") + c.row + "\"\nventana \"" + c.windowBy +
                         "\"\npulsar ?Cerrar\nesperar hilo \"" + c.waitBy + "\"\n");
  EXPECT_EQ(outcome.Of("error").size(), 0u) << outcome.out;
  std::optional<json> started;
  for (const auto& line : outcome.Of("hilo-iniciado")) {
    if (line["procedimiento"] == c.procedure) started = line;
  }
  ASSERT_TRUE(started.has_value()) << outcome.out;
  EXPECT_EQ((*started)["parametros"], json::parse(c.parameters));
  EXPECT_EQ((*started)["opcion"], c.row);
  const auto thread = (*started)["hilo"];
  std::optional<json> ended;
  for (const auto& line : outcome.Of("hilo-terminado")) {
    if (line["hilo"] == thread) ended = line;
  }
  ASSERT_TRUE(ended.has_value()) << outcome.out;
  EXPECT_EQ((*ended)["procedimiento"], c.procedure);
  EXPECT_EQ((*ended)["opcion"], c.row);
  std::set<std::string> titles;
  for (const auto& line : outcome.Of("ventana")) {
    if (line["hilo"] == thread) titles.insert(line["titulo"].get<std::string>());
  }
  EXPECT_EQ(titles, std::set<std::string>{c.title}) << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(Entries, HostLaunch,
                         testing::Values(LaunchCase{"Plan de Accion", "DUNF:BRWHEPA", R"([""])",
                                                    "Plan de Accion (DUNF:BRWHEPA)", "DUNF:BRWHEPA", "DUNF:BRWHEPA"},
                                         LaunchCase{"Planes de Accion", "DUNF:SLCHEPA", R"(["","C"])",
                                                    "Planes de Accion (DUNF:SLCHEPA)", "Planes de Accion",
                                                    "Planes de Accion"},
                                         LaunchCase{"Evaluaciones", "DUNF:SLCHEVEC", "[]", "Evaluaciones (DUNF:SLCHEVEC)",
                                                    "Evaluaciones (DUNF:SLCHEVEC)", "dunf:slchevec"},
                                         LaunchCase{"Tabla de Valoraciones", "DUNF:SLCHETVV", R"([""])",
                                                    "Tabla de Valoraciones (DUNF:SLCHETVV)", "dunf:slchetvv",
                                                    "DUNF:SLCHETVV"}));

struct ActionCase {
  const char* line;
  const char* control;
  std::function<json(const json&)> read;  // what to look at in the control
  json expected;
};

std::function<json(const json&)> Level(int row) {
  return [row](const json& c) { return c["filas"][row - 1]["nivel"]; };
}

// The menu as it stands after each line of the run (the first: before the first line), and after
// the end of the script with `andTheEnd`.
std::vector<json> MenuAfterEachLine(const Outcome& outcome, bool andTheEnd = false) {
  std::vector<json> after;
  std::optional<json> menu;
  for (const auto& line : outcome.lines) {
    if ((line["tipo"] == "paso" || (andTheEnd && line["tipo"] == "fin")) && menu) after.push_back(*menu);
    if (line["tipo"] == "ventana" && line["nombre"] == "Tulva001") menu = line;
  }
  return after;
}

std::string ScriptOf(const std::vector<ActionCase>& cases) {
  std::string script;
  for (const auto& c : cases) script += std::string(c.line) + "\n";
  return script;
}

// After line i of the script, its case holds.
void ExpectAfterEachLine(const std::vector<ActionCase>& cases, const Outcome& outcome) {
  ASSERT_TRUE(outcome.Of("error").empty()) << outcome.out;
  const auto after = MenuAfterEachLine(outcome);
  ASSERT_GE(after.size(), cases.size() + 1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto* control = ControlOf(after[i + 1], cases[i].control);
    ASSERT_NE(control, nullptr) << cases[i].control;
    EXPECT_EQ(cases[i].read(*control), cases[i].expected) << "after line " << i + 1 << ": " << cases[i].line;
  }
}

TEST_F(HostRun, ActsOnTheMenuAsItsUserWould) {
  const auto field = [](const char* key) { return [key](const json& c) { return c[key]; }; };
  const std::vector<ActionCase> cases{
      {"expandir ?List1 \"Evaluacion\"", "?List1", Level(1), 1},  // luis's first row: the evaluation branch
      {"contraer ?List1 1", "?List1", Level(1), -1},
      {"resaltar ?List1 3", "?loc:find", field("valor"), "Evaluacion"},  // the search box follows, no blanks
      {"resaltar ?List1 3", "?List1", field("filaElegida"), 3},
      {"marcar ?LOC:EXACT", "?LOC:EXACT", field("valor"), "1"},
      {"desmarcar ?LOC:EXACT", "?LOC:EXACT", field("valor"), "0"},
      // The tree list follows the window: 9 narrower and 89 lower than it.
      {"tamano 232 372", "?List1", [](const json& c) { return c["posicion"]; },
       json::parse(R"({"x":4,"y":61,"ancho":223,"alto":283})")},
  };
  ExpectAfterEachLine(cases, Script("luis", ScriptOf(cases) + "cerrar\n"));
}

// The keys of a script go to the control that has the focus: the tree list, once a row of it is
// highlighted. luis's tree opens with the evaluation branch closed at row 1, "Transacciones" closed
// at row 2 and "Plan de Accion" at row 5.
TEST_F(HostRun, KeysDriveTheTreeListThatHasTheFocus) {
  const auto highlighted = [](const json& c) { return c["filaElegida"]; };
  const std::vector<ActionCase> cases{
      {"resaltar ?List1 1", "?List1", highlighted, 1},
      {"tecla Down", "?List1", highlighted, 1},  // the only row that shows
      {"tecla Right", "?List1", Level(1), 1},    // opens the branch
      {"tecla Right", "?List1", highlighted, 2},  // to its first child
      {"tecla Right", "?List1", Level(2), 2},
      {"tecla Down", "?List1", highlighted, 3},
      {"tecla End", "?List1", highlighted, 30},  // "Ayuda", the branch's last row; luis has no help branch
      {"tecla Home", "?List1", highlighted, 1},
      {"tecla p", "?List1", highlighted, 5},  // "Plan de Accion", the next row that starts with P
      {"tecla Left", "?List1", highlighted, 2},
      {"tecla Left", "?List1", Level(2), -2},
  };
  const auto outcome = Script("luis", ScriptOf(cases) + "tecla Right\ntecla Right\ntecla Down\ntecla Down\n" +
                                          "tecla Enter\nventana \"DUNF:BRWHEPA\"\npulsar ?Cerrar\n");
  ExpectAfterEachLine(cases, outcome);
  // Enter on "Plan de Accion" launches it, as a double click does.
  bool launched = false;
  for (const auto& line : outcome.Of("hilo-iniciado")) launched = launched || line["procedimiento"] == "DUNF:BRWHEPA";
  EXPECT_TRUE(launched) << outcome.out;
}

TEST_F(HostRun, AKeyNothingTakesIsReportedOnItsLine) {
  const struct {
    const char* script;
    const char* error;
    int line;
  } cases[] = {
      {"resaltar ?List1 1\ntecla F5\ncerrar\n", "Nadie toma la tecla F5 en la ventana \"Tulva001\" con el foco en ?List1.", 2},
      // As the menu opens, its first button has the focus.
      {"tecla Ctrl+Q\ncerrar\n", "Nadie toma la tecla Ctrl+Q en la ventana \"Tulva001\" con el foco en ?Button1.", 1},
  };
  for (const auto& c : cases) {
    const auto outcome = Script("luis", c.script);
    EXPECT_EQ(outcome.exitCode, 64) << c.script;
    const auto errors = outcome.Of("error");
    ASSERT_EQ(errors.size(), 1u) << outcome.out;
    EXPECT_EQ(errors[0]["texto"], c.error);
    EXPECT_EQ(errors[0]["linea"], c.line);
    // The run stopped there: the next line never ran.
    for (const auto& step : outcome.Of("paso")) EXPECT_NE(step["orden"], "cerrar") << c.script;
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

// Every error a script line causes names that line: an answer no box took, an answer the box has
// no button for, a box nobody answered.
TEST_F(HostRun, AnErrorAScriptLineCausedNamesTheLine) {
  struct Case {
    const char* script;
    int line;
    const char* says;
  };
  const Case cases[] = {
      {"# sin mensajes\nresponder Si\ncerrar\n", 2, "El guion dio una respuesta que ningun mensaje pidio."},
      {"pulsar ?Button7\nresponder Cancelar\nresponder Si\ntecla Alt+F12\ncerrar\n", 3,
       "El guion dio una respuesta que ningun mensaje pidio."},
      {"pulsar ?Button7\nresponder No\ntecla Alt+F12\n", 2, "que solo tiene los botones Si, Cancelar."},
      {"pulsar ?Button7\n\ntecla Alt+F12\n", 3, "Nadie respondio el mensaje"},
  };
  for (const auto& c : cases) {
    const auto outcome = Script("ana", c.script);
    EXPECT_EQ(outcome.exitCode, 70) << c.script;
    const auto errors = outcome.Of("error");
    ASSERT_EQ(errors.size(), 1u) << c.script << outcome.out;
    EXPECT_EQ(errors[0].value("linea", 0), c.line) << c.script << errors[0];
    EXPECT_NE(errors[0]["texto"].get<std::string>().find(c.says), std::string::npos) << errors[0];
  }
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

// Waits, within a bound, until the host has written its first line: it runs the script then.
void WaitForFirstLine(int out) {
  pollfd ready{out, POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 20000), 1) << "the host wrote no line within 20 s";
}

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

// The host at a terminal of its own (a pseudo-terminal), in the foreground of a session whose
// leader stays, as a shell with job control runs it: a stop really stops it.
class TerminalSession {
 public:
  TerminalSession(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                  std::optional<uid_t> as = std::nullopt) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(::grantpt(master_), 0);
    EXPECT_EQ(::unlockpt(master_), 0);
    const std::string slave = ::ptsname(master_);
    winsize size{24, 80, 0, 0};
    ::ioctl(master_, TIOCSWINSZ, &size);
    int told[2];
    EXPECT_EQ(::pipe2(told, O_CLOEXEC), 0);
    std::vector<std::string> args{HOST_PROGRAM};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environment;
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    leader_ = ::fork();
    if (leader_ == 0) {
      // The session's leader, as the shell: it waits for the host and exits with its code.
      ::setsid();
      const int tty = ::open(slave.c_str(), O_RDWR);
      if (tty < 0) ::_exit(120);
      const pid_t host = ::fork();
      if (host == 0) {
        ::setpgid(0, 0);
        ::signal(SIGTTOU, SIG_IGN);
        ::tcsetpgrp(tty, ::getpid());
        ::signal(SIGTTOU, SIG_DFL);
        for (int fd = 0; fd < 3; ++fd) ::dup2(tty, fd);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (as && (::setgroups(0, nullptr) != 0 || ::setgid(*as) != 0 || ::setuid(*as) != 0)) ::_exit(122);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(121);
      }
      ::setpgid(host, host);
      [[maybe_unused]] const auto sent = ::write(told[1], &host, sizeof host);
      int status = 0;
      while (::waitpid(host, &status, 0) < 0 && errno == EINTR) {
      }
      ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    ::close(told[1]);
    EXPECT_EQ(::read(told[0], &host_, sizeof host_), static_cast<ssize_t>(sizeof host_));
    ::close(told[0]);
  }
  ~TerminalSession() {
    if (leader_ > 0 && !ended_) {
      ::kill(host_, SIGKILL);
      ::waitpid(leader_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  pid_t Host() const { return host_; }
  // Reads what the host wrote until `text` shows after `from` (an offset into Output()).
  ::testing::AssertionResult Shows(const std::string& text, std::size_t from = 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (output_.find(text, from) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{master_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1) {
        return ::testing::AssertionFailure() << "the terminal did not show \"" << text << "\" within 20 s";
      }
      char block[4096];
      const auto got = ::read(master_, block, sizeof block);
      if (got <= 0) return ::testing::AssertionFailure() << "the terminal closed before \"" << text << "\"";
      output_.append(block, static_cast<std::size_t>(got));
    }
    return ::testing::AssertionSuccess();
  }
  const std::string& Output() const { return output_; }
  void Type(const std::string& text) { EXPECT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size())); }
  // The line discipline's settings, which the host's terminal shares.
  termios Settings() const {
    termios now{};
    EXPECT_EQ(::tcgetattr(master_, &now), 0);
    return now;
  }
  // Waits until the host is stopped (or no longer is).
  ::testing::AssertionResult Stopped(bool stopped) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      std::ifstream stat("/proc/" + std::to_string(host_) + "/stat");
      std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      const auto close = all.rfind(')');
      const bool isStopped = close != std::string::npos && close + 2 < all.size() && all[close + 2] == 'T';
      if (isStopped == stopped) return ::testing::AssertionSuccess();
      if (std::chrono::steady_clock::now() > deadline) {
        return ::testing::AssertionFailure() << "the host was " << (stopped ? "not stopped" : "still stopped") << " after 20 s";
      }
      std::this_thread::yield();
    }
  }
  // The host's exit code, once the session's leader passed it on.
  int Wait() {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (::waitpid(leader_, &status, WNOHANG) == 0) {
      // Drain the terminal, so that the host never waits on its output.
      pollfd ready{master_, POLLIN, 0};
      if (::poll(&ready, 1, 100) == 1) {
        char block[4096];
        const auto got = ::read(master_, block, sizeof block);
        if (got > 0) output_.append(block, static_cast<std::size_t>(got));
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the host did not end within 30 s";
        return -1;
      }
    }
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  int master_ = -1;
  pid_t leader_ = -1;
  pid_t host_ = -1;
  bool ended_ = false;
  std::string output_;
};

bool Cooked(const termios& settings) { return (settings.c_lflag & ECHO) != 0 && (settings.c_lflag & ICANON) != 0; }

constexpr const char* LeaveScreen = "\033[?1049l";
constexpr const char* EnterScreen = "\033[?1049h";

TEST_F(HostRun, AStopOrAnEndAtTheTerminalPutsTheTerminalBackFirst) {
  std::vector<std::string> environment{"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
                                       "HOME=" + folder_.string()};
  for (const auto& entry : testsupport::CurrentEnvironment()) {
    for (const char* kept : {"ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS=", "TSAN_OPTIONS="}) {
      if (entry.rfind(kept, 0) == 0) environment.push_back(entry);
    }
  }
  TerminalSession terminal({"--terminal", "--settings", (folder_ / "suite.ini").string(), "--user", "ana"}, environment);
  ASSERT_TRUE(terminal.Shows("Usuario [ana]: "));
  terminal.Type("\n");
  ASSERT_TRUE(terminal.Shows("Clave: "));
  ASSERT_TRUE(testsupport::Eventually([&] { return (terminal.Settings().c_lflag & ECHO) == 0; }, "the prompt to turn echo off"));

  // Ctrl+Z at the password's prompt: the terminal echoes while the host is stopped, and not again
  // once it goes on.
  ::kill(terminal.Host(), SIGTSTP);
  ASSERT_TRUE(terminal.Stopped(true));
  EXPECT_TRUE(Cooked(terminal.Settings())) << "stopped at the prompt with the echo off";
  ::kill(terminal.Host(), SIGCONT);
  ASSERT_TRUE(terminal.Stopped(false));
  EXPECT_TRUE(testsupport::Eventually([&] { return (terminal.Settings().c_lflag & ECHO) == 0; },
                                      "the echo to go off again once the host goes on (else the password shows)"));

  terminal.Type(std::string(AnaPassword) + "\n");
  ASSERT_TRUE(terminal.Shows(EnterScreen));
  ASSERT_TRUE(terminal.Shows("Administracion"));
  EXPECT_FALSE(Cooked(terminal.Settings()));

  // Ctrl+Z over the menu: the alternate screen and the mouse are left and the settings are the
  // user's; SIGCONT comes back to the screen and draws it all again.
  const auto beforeStop = terminal.Output().size();
  ::kill(terminal.Host(), SIGTSTP);
  ASSERT_TRUE(terminal.Stopped(true));
  ASSERT_TRUE(terminal.Shows(LeaveScreen, beforeStop));
  EXPECT_TRUE(terminal.Shows("1000l", beforeStop)) << "mouse tracking left on";
  EXPECT_TRUE(Cooked(terminal.Settings())) << "stopped with the terminal raw";
  const auto beforeContinue = terminal.Output().size();
  ::kill(terminal.Host(), SIGCONT);
  ASSERT_TRUE(terminal.Stopped(false));
  ASSERT_TRUE(terminal.Shows(EnterScreen, beforeContinue));
  EXPECT_TRUE(terminal.Shows("Administracion", beforeContinue)) << "the menu is not drawn again";
  EXPECT_TRUE(terminal.Shows("1000h", beforeContinue)) << "mouse tracking not back";
  EXPECT_TRUE(testsupport::Eventually([&] { return !Cooked(terminal.Settings()); }, "the menu's own settings again"));

  // A hang-up ends the session as SIGTERM does: the shutdown, the screen left, 129.
  const auto beforeHangUp = terminal.Output().size();
  ::kill(terminal.Host(), SIGHUP);
  EXPECT_EQ(terminal.Wait(), 128 + SIGHUP);
  EXPECT_NE(terminal.Output().find(LeaveScreen, beforeHangUp), std::string::npos);
  EXPECT_TRUE(Cooked(terminal.Settings()));
}

TEST_F(HostRun, AQuitAtTheTerminalLeavesTheScreenBeforeItEnds) {
  std::vector<std::string> environment{"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
                                       "HOME=" + folder_.string(), "TULVA_PASSWORD=" + std::string(AnaPassword)};
  TerminalSession terminal({"--terminal", "--settings", (folder_ / "suite.ini").string(), "--user", "ana"}, environment);
  ASSERT_TRUE(terminal.Shows("Administracion"));
  const auto beforeQuit = terminal.Output().size();
  ::kill(terminal.Host(), SIGQUIT);
  EXPECT_EQ(terminal.Wait(), 128 + SIGQUIT);
  EXPECT_NE(terminal.Output().find(LeaveScreen, beforeQuit), std::string::npos) << "the alternate screen stays";
  EXPECT_TRUE(Cooked(terminal.Settings())) << "the terminal stays raw";
}

// A user with the right password whom the security service does not admit to the menu is told
// so, on the headless run and at the terminal, and the run ends with 77.
TEST_F(HostRun, AUserThePolicyRefusesIsToldSoOnEveryDisplay) {
  std::string policy = testsupport::ReadFile(folder_ / "seguridad.ini");
  for (std::size_t at; (at = policy.find("Tulva:TreeApp, ")) != std::string::npos;) policy.erase(at, 15);
  for (std::size_t at; (at = policy.find("Procedimientos=Tulva:TreeApp\n")) != std::string::npos;) {
    policy.replace(at, 29, "Procedimientos=KOPRE\n");
  }
  testsupport::WriteFile(folder_ / "seguridad.ini", policy);
  const std::string says = "El servicio de seguridad no admite al usuario 'luis' en el menu";

  const auto headless = Script("luis", "pulsar ?Button7\ncerrar\n");
  EXPECT_EQ(headless.exitCode, 77) << headless.err;
  const auto errors = headless.Of("error");
  ASSERT_EQ(errors.size(), 1u) << headless.out;
  EXPECT_EQ(errors[0]["texto"].get<std::string>().rfind(says, 0), 0u) << errors[0];
  EXPECT_NE(errors[0]["texto"].get<std::string>().find("--trace security"), std::string::npos) << errors[0];
  EXPECT_TRUE(headless.Of("paso").empty()) << "the script went on without a menu";
  ASSERT_FALSE(headless.Of("menu-terminado").empty());
  EXPECT_EQ(headless.Of("menu-terminado")[0]["motivo"], "rechazado");

  TerminalSession terminal({"--terminal", "--settings", (folder_ / "suite.ini").string(), "--user", "luis"},
                           {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=" + folder_.string(),
                            "TULVA_PASSWORD=" + std::string(LuisPassword)});
  EXPECT_EQ(terminal.Wait(), 77);
  EXPECT_NE(terminal.Output().find(says), std::string::npos) << terminal.Output();
}

// A user outside the group that may read the machine's users file is told so once, before any
// prompt, with the group and the command that adds a member.
TEST_F(HostRun, AUserWhoCannotReadTheUsersFileIsToldBeforeBeingAsked) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root runs the host as another user";
  constexpr uid_t Nobody = 65534;
  // What nobody needs to reach: the folder, the settings and the policy; the users file is root's
  // and its group's only.
  fs::permissions(folder_, fs::perms(0755));
  for (const char* file : {"suite.ini", "seguridad.ini"}) fs::permissions(folder_ / file, fs::perms(0644));
  fs::permissions(folder_ / "usuarios.txt", fs::perms(0640));
  ASSERT_EQ(::chown((folder_ / "usuarios.txt").c_str(), 0, 0), 0);
  const std::vector<std::string> environment{"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=/"};
  const std::string says = "Este usuario no puede leer el archivo de usuarios " + (folder_ / "usuarios.txt").string() +
                           ": solo lo leen root y los miembros del grupo ";
  for (const bool terminalMode : {true, false}) {
    std::vector<std::string> args{"--settings", (folder_ / "suite.ini").string()};
    if (terminalMode) {
      args.push_back("--terminal");
    } else {
      testsupport::WriteFile(folder_ / "guion.txt", "cerrar\n");
      fs::permissions(folder_ / "guion.txt", fs::perms(0644));
      args.insert(args.end(), {"--headless", "--user", "ana", "--script", (folder_ / "guion.txt").string()});
    }
    auto withPassword = environment;
    if (!terminalMode) withPassword.push_back("TULVA_PASSWORD=" + std::string(AnaPassword));
    TerminalSession terminal(args, withPassword, Nobody);
    const int code = terminal.Wait();
    if (code == 121) GTEST_SKIP() << "nobody cannot run the built host where it lies";
    EXPECT_EQ(code, 77) << terminal.Output();
    EXPECT_NE(terminal.Output().find(says), std::string::npos) << terminal.Output();
    EXPECT_NE(terminal.Output().find("sudo adduser nobody "), std::string::npos) << terminal.Output();
    EXPECT_EQ(terminal.Output().find("Usuario"), std::string::npos) << "asked for a user first:\n" << terminal.Output();
  }
}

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

struct VerbCase {
  const char* line;
  const char* says;  // in the error; empty: the line is performed
};

class HostVerb : public HostRun, public testing::WithParamInterface<VerbCase> {};

TEST_P(HostVerb, FitsOnlyTheKindOfControlItActsOn) {
  const auto& c = GetParam();
  const auto outcome = Script("ana", std::string(c.line) + "\ncerrar\n");
  const auto errors = outcome.Of("error");
  if (std::string(c.says).empty()) {
    EXPECT_TRUE(errors.empty()) << outcome.out;
    EXPECT_EQ(outcome.exitCode, 2);
    return;
  }
  EXPECT_EQ(outcome.exitCode, 64) << c.line;
  ASSERT_EQ(errors.size(), 1u) << outcome.out;
  EXPECT_EQ(errors[0]["linea"], 1);
  EXPECT_EQ(errors[0]["texto"], c.says);
  // Refused before it reached the control: the menu never changed after the line.
  const auto menu = outcome.LastWindow("Tulva001");
  ASSERT_TRUE(menu);
  EXPECT_EQ((*ControlOf(*menu, "?Button7"))["valor"], "") << c.line;
  EXPECT_EQ((*ControlOf(*menu, "?LOC:EXACT"))["valor"], "0") << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HostVerb,
    testing::Values(
        VerbCase{"escribir ?Button7 \"x\"", "'escribir' no se aplica a ?Button7 (boton): solo a una entrada o un texto."},
        VerbCase{"marcar ?Button7", "'marcar' no se aplica a ?Button7 (boton): solo a una casilla."},
        VerbCase{"desmarcar ?List1", "'desmarcar' no se aplica a ?List1 (lista): solo a una casilla."},
        VerbCase{"escribir ?LOC:EXACT \"1\"", "'escribir' no se aplica a ?LOC:EXACT (casilla): solo a una entrada o un texto."},
        VerbCase{"pulsar ?loc:find", "'pulsar' no se aplica a ?loc:find (entrada): solo a un boton o una pestana."},
        VerbCase{"pulsar ?List1", "'pulsar' no se aplica a ?List1 (lista): solo a un boton o una pestana."},
        VerbCase{"escribir ?loc:find \"accion\"", ""}, VerbCase{"marcar ?LOC:EXACT", ""},
        VerbCase{"pulsar ?Button7", ""}));

TEST_F(HostRun, AnAnswerTheBoxDoesNotHaveNamesTheBoxsButtons) {
  const auto outcome = Script("ana", "responder Aceptar\ntecla Alt+F12\ncerrar\n");
  EXPECT_EQ(outcome.exitCode, 70);
  const auto errors = outcome.Of("error");
  ASSERT_EQ(errors.size(), 1u) << outcome.out;
  const auto text = errors[0]["texto"].get<std::string>();
  EXPECT_NE(text.find("El guion responde 'Aceptar'"), std::string::npos) << text;
  EXPECT_NE(text.find("solo tiene los botones Si, Cancelar."), std::string::npos) << text;
}

TEST_F(HostRun, AScriptThatStartsWithAByteOrderMarkRuns) {
  const auto outcome = Script("ana", "\xEF\xBB\xBFpulsar ?Button7\ncerrar\n");
  EXPECT_TRUE(outcome.Of("error").empty()) << outcome.out;
  const auto steps = outcome.Of("paso");
  ASSERT_EQ(steps.size(), 2u) << outcome.out;
  EXPECT_EQ(steps[0]["orden"], "pulsar ?Button7");
}

// Every string in a line, however deep.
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

// The lines of the run from the first of `kind` on, as "tipo" or "tipo:operacion" for trace lines.
std::vector<std::string> Kinds(const Outcome& outcome) {
  std::vector<std::string> kinds;
  for (const auto& line : outcome.lines) {
    auto kind = line["tipo"].get<std::string>();
    if (kind == "seguridad") kind += ":" + line["operacion"].get<std::string>();
    if (kind == "paso") kind += ":" + std::to_string(line["linea"].get<int>());
    kinds.push_back(kind);
  }
  return kinds;
}

std::size_t IndexOf(const std::vector<std::string>& kinds, const std::string& kind) {
  const auto at = std::find(kinds.begin(), kinds.end(), kind);
  return static_cast<std::size_t>(at - kinds.begin());
}

// Alt+F12 on the menu: its guarded controls, by what a person reads on them, their names in brackets.
TEST_F(HostRun, TheSecurityDefinitionNamesTheMenusControlsByTheirCaptions) {
  const auto outcome = Script("ana",
                              "responder Si\n"
                              "tecla Alt+F12\n"
                              "ventana \"Seguridad - Tulva:TreeApp\"\n"
                              "cerrar\n"
                              "ventana Tulva001\n"
                              "cerrar\n");
  ASSERT_TRUE(outcome.Of("error").empty()) << outcome.out;
  const auto definition = outcome.LastWindow("Wox71Seguridad");
  ASSERT_TRUE(definition.has_value()) << outcome.out;
  std::vector<std::string> rows;
  for (const auto& row : (*ControlOf(*definition, "?Controles"))["filas"]) rows.push_back(row["texto"]);
  EXPECT_EQ(rows, (std::vector<std::string>{"Definidos por Usuario [?Button1]: sin restriccion",
                                            "Buscar [?loc:find]: sin restriccion",
                                            "Expandir Todo [?Button7]: sin restriccion (0)",
                                            "Ocultar el menu [?Button4]: sin restriccion",
                                            "Contraer Todo [?Button8]: sin restriccion"}));
}

TEST_F(HostRun, LinesComeInTheOrderTheirEventsHappened) {
  // ana's menu hides itself after a launch: the launched thread begins before thread 1 hears of it.
  const auto outcome = Script("ana",
                              "responder Si\n"
                              "tecla Alt+F12\n"   // asks, then opens the security definition window
                              "ventana \"Seguridad - Tulva:TreeApp\"\n"
                              "cerrar\n"
                              "ventana Tulva001\n"
                              "tecla Alt+F11\n"   // the help window
                              "ventana \"Ayuda - Tulva:TreeApp\"\n"
                              "cerrar\n"
                              "ventana Tulva001\n"
                              "pulsar ?Button7\n"
                              "elegir ?List1 \"Planes de Accion\"\n",
                              {"--trace", "security"});
  const auto kinds = Kinds(outcome);
  std::size_t asked = kinds.size();
  for (std::size_t i = 0; i < outcome.lines.size(); ++i) {
    const auto& line = outcome.lines[i];
    if (line["tipo"] == "seguridad" && line["operacion"] == "O_VERIFI" && line["argumentos"].back() == "WOX045") {
      asked = i;
    }
  }
  const auto define = IndexOf(kinds, "seguridad:WOX045");
  const auto help = IndexOf(kinds, "seguridad:O_TRAERTF");
  ASSERT_LT(asked, kinds.size()) << outcome.out;
  ASSERT_LT(define, kinds.size()) << outcome.out;
  ASSERT_LT(help, kinds.size()) << outcome.out;
  // At the line that opened each window, before the window's first line; not at its close.
  const auto window = [&](const char* name) {
    for (std::size_t i = 0; i < outcome.lines.size(); ++i) {
      if (outcome.lines[i]["tipo"] == "ventana" && outcome.lines[i]["nombre"] == name) return i;
    }
    return outcome.lines.size();
  };
  const std::vector<std::size_t> order{IndexOf(kinds, "paso:2"), IndexOf(kinds, "mensaje"), asked, define,
                                       window("Wox71Seguridad"), IndexOf(kinds, "paso:3"), IndexOf(kinds, "paso:6"),
                                       help, window("Wox71Ayuda"), IndexOf(kinds, "paso:7")};
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << testing::PrintToString(order) << "\n" << outcome.out;
  // The launch: the thread's start, then the menu's notice of it to thread 1.
  std::vector<std::string> launch;
  for (std::size_t i = IndexOf(kinds, "paso:11"); i < outcome.lines.size(); ++i) {
    const auto& line = outcome.lines[i];
    if (line["tipo"] == "hilo-iniciado") launch.push_back("hilo-iniciado:" + line["procedimiento"].get<std::string>());
    if (line["tipo"] == "aviso") launch.push_back("aviso:" + std::to_string(line["codigo"].get<int>()));
  }
  EXPECT_EQ(launch, (std::vector<std::string>{"hilo-iniciado:DUNF:SLCHEPA", "aviso:2"})) << outcome.out;
}

TEST_F(HostRun, InputToACoveredWindowIsSaidAndNeverRunsLater) {
  const auto outcome = Script("ana",
                              "responder Si\n"
                              "tecla Alt+F12\n"      // the security definition window covers the menu
                              "pulsar ?Button7\n"    // does not reach the menu
                              "ventana \"Seguridad - Tulva:TreeApp\"\n"
                              "cerrar\n"
                              "ventana Tulva001\n"
                              "esperar libre 2000\n"
                              "contraer ?List1 1\n"   // reaches it: row 1 stays collapsed, not expanded by line 3
                              "cerrar\n");
  EXPECT_EQ(outcome.exitCode, 2) << outcome.out;
  const auto errors = outcome.Of("error");
  ASSERT_EQ(errors.size(), 1u) << outcome.out;
  EXPECT_EQ(errors[0]["linea"], 3);
  EXPECT_EQ(errors[0]["sigue"], true);
  EXPECT_EQ(errors[0]["texto"].get<std::string>().rfind("ventana cubierta por \"Seguridad - Tulva:TreeApp\"", 0), 0u)
      << errors[0]["texto"];
  // ?Button7 (expand all) never ran: every snapshot of the menu keeps row 1 collapsed.
  for (const auto& window : outcome.Of("ventana")) {
    if (window["nombre"] != "Tulva001") continue;
    EXPECT_LT((*ControlOf(window, "?List1"))["filas"][0]["nivel"].get<int>(), 0) << window["n"];
  }
}

TEST_F(HostRun, WaitingForACoveredWindowPastItsBoundFails) {
  const auto outcome = Script("ana", "responder Si\ntecla Alt+F12\nesperar libre 150\npulsar ?Button7\n");
  EXPECT_EQ(outcome.exitCode, 70);
  const auto errors = outcome.Of("error");
  ASSERT_EQ(errors.size(), 1u) << outcome.out;
  EXPECT_EQ(errors[0]["linea"], 3);
  EXPECT_FALSE(errors[0].contains("sigue"));
  EXPECT_NE(errors[0]["texto"].get<std::string>().find("150 ms"), std::string::npos) << errors[0]["texto"];
  for (const auto& step : outcome.Of("paso")) EXPECT_NE(step["linea"], 4);
}

struct WaitCase {
  const char* name;
  const char* script;
  int exitCode;
  int errorLine;  // 0: no error
};

class HostWait : public HostRun, public testing::WithParamInterface<WaitCase> {};

TEST_P(HostWait, HoldsUntilItsConditionOrItsBound) {
  const auto& c = GetParam();
  const auto outcome = Script("luis", c.script);
  EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name << "\n" << outcome.out;
  const auto errors = outcome.Of("error");
  if (c.errorLine == 0) {
    EXPECT_TRUE(errors.empty()) << c.name << "\n" << outcome.out;
  } else {
    ASSERT_EQ(errors.size(), 1u) << c.name << "\n" << outcome.out;
    EXPECT_EQ(errors[0]["linea"], c.errorLine) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostWait,
    testing::Values(
        WaitCase{"una ventana abierta", "elegir ?List1 procedimiento \"DUNF:SLCHEVEC\"\nesperar ventana \"DUNF:SLCHEVEC\"\n"
                 "ventana \"DUNF:SLCHEVEC\"\npulsar ?Cerrar\nventana Tulva001\ncerrar\n", 2, 0},
        WaitCase{"una ventana que no llega", "esperar ventana \"DUNF:SLCHEVEC\" 120\ncerrar\n", 70, 1},
        WaitCase{"el fin de un hilo", "elegir ?List1 procedimiento \"DUNF:SLCHEVEC\"\nventana \"DUNF:SLCHEVEC\"\n"
                 "pulsar ?Cerrar\nesperar hilo \"DUNF:SLCHEVEC\"\nesperar hilo 3\nventana Tulva001\ncerrar\n", 2, 0},
        WaitCase{"un hilo que sigue", "elegir ?List1 procedimiento \"DUNF:SLCHEVEC\"\nesperar hilo \"DUNF:SLCHEVEC\" 120\n",
                 70, 2},
        // Named by the caption it was chosen by ("Evaluaciones"), as well as by its exported name.
        WaitCase{"un hilo por su opcion que sigue",
                 "elegir ?List1 procedimiento \"DUNF:SLCHEVEC\"\nesperar hilo \"Evaluaciones\" 120\n", 70, 2},
        WaitCase{"una ventana por su opcion", "elegir ?List1 procedimiento \"DUNF:SLCHEVEC\"\nesperar ventana \"evaluaciones\"\n"
                 "ventana \"Evaluaciones\"\npulsar ?Cerrar\nesperar hilo \"Evaluaciones\"\nventana Tulva001\ncerrar\n", 2, 0},
        // A caption names only its own procedure: another one running is no thread or window of it.
        WaitCase{"otra opcion", "elegir ?List1 procedimiento \"DUNF:SLCHEVEC\"\nesperar hilo \"Planes de Accion\" 2000\n"
                 "esperar ventana \"Planes de Accion\" 120\n", 70, 3},
        WaitCase{"un hilo por numero que sigue", "elegir ?List1 procedimiento \"DUNF:SLCHEVEC\"\nesperar hilo 3 120\n",
                 70, 2},
        // Thread 9 never starts: it has not ended either.
        WaitCase{"un hilo por numero que no empezo", "esperar hilo 9 120\ncerrar\n", 70, 1},
        // Threads 3 and 4, one after the other: each has ended, the first as well as the last.
        WaitCase{"el fin de dos hilos por numero",
                 "elegir ?List1 procedimiento \"DUNF:SLCHEVEC\"\nventana \"DUNF:SLCHEVEC\"\npulsar ?Cerrar\n"
                 "ventana Tulva001\nelegir ?List1 procedimiento \"DUNF:SLCHEVEC\"\nventana \"DUNF:SLCHEVEC\"\n"
                 "pulsar ?Cerrar\nesperar hilo 4\nesperar hilo 3\nventana Tulva001\ncerrar\n",
                 2, 0}));

TEST_F(HostRun, RowsCarryTheirRecordAndAreChosenByProcedure) {
  // Two rows read "Competencias para Evaluacion": 18 starts DUNF:SLCOFIOHAV, 29 KEB:BRWOFIOHAV.
  const auto outcome = Script("ana",
                              "pulsar ?Button7\n"
                              "elegir ?List1 procedimiento \"keb:brwofiohav\"\n"
                              "ventana \"KEB:BRWOFIOHAV\"\npulsar ?Cerrar\n"
                              "ventana Tulva001\ncerrar\n");
  ASSERT_TRUE(outcome.Of("error").empty()) << outcome.out;
  std::vector<std::string> started;
  for (const auto& line : outcome.Of("hilo-iniciado")) started.push_back(line["procedimiento"]);
  EXPECT_EQ(started, (std::vector<std::string>{"TULVA:TREEAPP", "KEB:BRWOFIOHAV"}));
  const auto menu = outcome.LastWindow("Tulva001");
  ASSERT_TRUE(menu.has_value());
  const auto& rows = (*ControlOf(*menu, "?List1"))["filas"];
  ASSERT_EQ(rows.size(), 36u);
  const std::vector<std::pair<int, json>> expected{
      {1, json::parse(R"({"ORDEN":"001","PROCEDIMIENTO":"KOPRE","MODULO":"Administracion"})")},
      {3, json::parse(R"({"ORDEN":"003","PROCEDIMIENTO":"?EVALUACION","MODULO":"Evaluacion"})")},
      {5, json::parse(R"({"ORDEN":"005","PROCEDIMIENTO":"DUNF:SLCHEVE","MODULO":"Evaluacion"})")},
      {18, json::parse(R"({"ORDEN":"018","PROCEDIMIENTO":"DUNF:SLCOFIOHAV","MODULO":"Evaluacion"})")},
      {29, json::parse(R"({"ORDEN":"029","PROCEDIMIENTO":"KEB:BRWOFIOHAV","MODULO":"Evaluacion"})")},
      {36, json::parse(R"({"ORDEN":"036","PROCEDIMIENTO":"MIZ:GENAYUDA","MODULO":"Ayuda"})")}};
  for (const auto& [row, record] : expected) EXPECT_EQ(rows[row - 1]["registro"], record) << "row " << row;
  EXPECT_EQ(rows[17]["texto"], rows[28]["texto"]);
}

struct ProcedureRowCase {
  const char* line;
  const char* says;
};

class HostProcedureRow : public HostRun, public testing::WithParamInterface<ProcedureRowCase> {};

TEST_P(HostProcedureRow, NamesOneRowOrStops) {
  const auto outcome = Script("ana", std::string("pulsar ?Button7\n") + GetParam().line + "\ncerrar\n");
  EXPECT_EQ(outcome.exitCode, 64) << outcome.out;
  const auto errors = outcome.Of("error");
  ASSERT_EQ(errors.size(), 1u) << outcome.out;
  EXPECT_EQ(errors[0]["linea"], 2);
  EXPECT_NE(errors[0]["texto"].get<std::string>().find(GetParam().says), std::string::npos) << errors[0]["texto"];
  EXPECT_TRUE(outcome.Of("programa").empty()) << "KOPRE ran anyway";
}

INSTANTIATE_TEST_SUITE_P(Cases, HostProcedureRow,
                         testing::Values(ProcedureRowCase{"elegir ?List1 procedimiento \"KOPRE\"", "tiene 2 filas"},
                                         ProcedureRowCase{"elegir ?List1 procedimiento \"DUNF:NOESTA\"",
                                                          "ninguna fila del procedimiento \"DUNF:NOESTA\""},
                                         // Values that other fields of the rows' records hold: the
                                         // module of row 1 alone, of many rows, and row 1's order.
                                         ProcedureRowCase{"elegir ?List1 procedimiento \"Administracion\"",
                                                          "ninguna fila del procedimiento \"Administracion\""},
                                         ProcedureRowCase{"elegir ?List1 procedimiento \"Evaluacion\"",
                                                          "ninguna fila del procedimiento \"Evaluacion\""},
                                         ProcedureRowCase{"elegir ?List1 procedimiento \"001\"",
                                                          "ninguna fila del procedimiento \"001\""}));

TEST_F(HostRun, TheMenuEndSaysWhetherItWasClosedOrRefused) {
  // pedro may open nothing but one option: the menu refuses him before its window opens.
  {
    const auto policy = testsupport::ReadFile(folder_ / "seguridad.ini");
    testsupport::WriteFile(folder_ / "seguridad.ini",
                           policy + "\n[Usuario:pedro]\nGrupo=OTR\nAplicacion=RRHH\nDerechos=0,0,0,0\nOcultaArbol=0\n"
                                    "Paso=N\nVersion=3.2\nProcedimientos=DUNF:SLCHEPA\n\n[Grupo:OTR]\n"
                                    "Procedimientos=DUNF:SLCHEPA\n");
    auto users = host::UsersFile::Read(folder_ / "usuarios.txt");
    ASSERT_EQ(users.SetPassword("pedro", AnaPassword, std::string("OTR"), std::string("ACME"), host::HashCost::Minimum),
              std::nullopt);
  }
  const auto refused = Script("pedro", "# nada que hacer: el menu no abre\n");
  const auto closed = Script("ana", "cerrar\n");
  const auto ended = [](const Outcome& outcome) {
    const auto lines = outcome.Of("menu-terminado");
    return lines.size() == 1 ? std::optional<json>(lines[0]) : std::nullopt;
  };
  ASSERT_TRUE(ended(refused).has_value()) << refused.out;
  ASSERT_TRUE(ended(closed).has_value()) << closed.out;
  EXPECT_EQ((*ended(refused))["motivo"], "rechazado");
  EXPECT_EQ((*ended(closed))["motivo"], "cerrado");
  EXPECT_EQ((*ended(closed))["respuesta"], 2);
  EXPECT_EQ((*ended(refused))["respuesta"], 2);
  EXPECT_EQ(refused.exitCode, 77) << "a user the security service does not admit";
  EXPECT_TRUE(refused.Of("ventana").empty());
  // The end comes after the thread's end and before the last line.
  const auto kinds = Kinds(closed);
  EXPECT_LT(IndexOf(kinds, "hilo-terminado"), IndexOf(kinds, "menu-terminado"));
  EXPECT_EQ(kinds.back(), "fin");
}

TEST_F(HostRun, AMenuLeftOpenIsEndedByTheShutdown) {
  const auto outcome = Script("ana", "pulsar ?Button7\n");
  const auto ended = outcome.Of("menu-terminado");
  ASSERT_EQ(ended.size(), 1u) << outcome.out;
  EXPECT_EQ(ended[0]["motivo"], "apagado");
}

TEST_F(HostRun, HostEventsReachTheMenu) {
  const auto outcome = Script("ana",
                              "evento 1024 0\n"     // 0: nothing changes
                              "evento 1024 7\n"     // one window setting becomes 1
                              "pulsar ?Button4\n"   // hides the menu
                              "evento 99999\n"      // shows it again
                              "cerrar\n");
  ASSERT_TRUE(outcome.Of("error").empty()) << outcome.out;
  const auto after = MenuAfterEachLine(outcome, true);
  ASSERT_EQ(after.size(), 6u) << outcome.out;
  EXPECT_EQ(after[1]["ajustes"], after[0]["ajustes"]) << "event 1024 with 0 changed the menu";
  EXPECT_EQ(after[1]["n"], after[0]["n"]) << "a menu that did not change was written again";
  json changed = json::object();
  for (const auto& [key, value] : after[2]["ajustes"].items()) {
    if (!after[1]["ajustes"].contains(key) || after[1]["ajustes"][key] != value) changed[key] = value;
  }
  ASSERT_EQ(changed.size(), 1u) << after[2]["ajustes"];
  EXPECT_EQ(changed.begin().value(), 1);
  EXPECT_EQ(after[3]["oculta"], true);
  EXPECT_EQ(after[4]["oculta"], false);
}

TEST_F(HostRun, TheMenuStartsAgainWithTheRequestAndSavedProcedureGiven) {
  const auto outcome = Script("luis",
                              "proceso \"Dunf:SlcHEPA\"\n"   // the menu opens at "Planes de Accion"
                              "cerrar\n"
                              "abrir-menu\n"                 // without one: no row chosen
                              "cerrar\n");
  ASSERT_TRUE(outcome.Of("error").empty()) << outcome.out;
  std::vector<std::string> motives;
  for (const auto& line : outcome.Of("menu-terminado")) motives.push_back(line["motivo"]);
  EXPECT_EQ(motives, (std::vector<std::string>{"cerrado", "cerrado"}));
  // The last snapshot of each of the two menus.
  std::map<int, json> menus;
  for (const auto& line : outcome.Of("ventana")) {
    if (line["nombre"] == "Tulva001") menus[line["hilo"].get<int>()] = line;
  }
  ASSERT_EQ(menus.size(), 2u) << outcome.out;
  const auto& first = *ControlOf(menus.begin()->second, "?List1");
  const auto& second = *ControlOf(menus.rbegin()->second, "?List1");
  const long chosen = first["filaElegida"];
  ASSERT_GT(chosen, 0);
  EXPECT_EQ(first["filas"][chosen - 1]["texto"], "Planes de Accion");
  EXPECT_EQ(first["filas"][chosen - 1]["registro"]["PROCEDIMIENTO"], "DUNF:SLCHEPA");
  EXPECT_EQ(second["filaElegida"], 0);
}

struct RequestCase {
  const char* setUp;
  bool expandDisabled;
};

class HostRequest : public HostRun, public testing::WithParamInterface<RequestCase> {};

TEST_P(HostRequest, ReachesTheMenusControlRules) {
  // A rule that disables ?Button8 only when the menu is started with request 2.
  {
    auto text = testsupport::ReadFile(folder_ / "seguridad.ini");
    const std::string anchor = "Regla.EVA.?Button7=1D\n";
    const auto at = text.find(anchor);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + anchor.size(), "Regla.EVA.?Button8=2D\n");
    testsupport::WriteFile(folder_ / "seguridad.ini", text);
  }
  const auto outcome = Script("luis", std::string(GetParam().setUp) + "cerrar\n");
  ASSERT_TRUE(outcome.Of("error").empty()) << outcome.out;
  const auto menu = outcome.LastWindow("Tulva001");
  ASSERT_TRUE(menu.has_value()) << outcome.out;
  EXPECT_EQ((*ControlOf(*menu, "?Button8"))["deshabilitado"], GetParam().expandDisabled) << GetParam().setUp;
}

INSTANTIATE_TEST_SUITE_P(Cases, HostRequest,
                         testing::Values(RequestCase{"", false}, RequestCase{"peticion 2\n", true},
                                         RequestCase{"peticion 1\n", false},
                                         RequestCase{"cerrar\npeticion 2\nabrir-menu\n", true}));

TEST_F(HostRun, StartLinesWhileTheMenuRunsAreRefused) {
  const auto outcome = Script("ana", "pulsar ?Button7\npeticion 2\ncerrar\n");
  EXPECT_EQ(outcome.exitCode, 64);
  ASSERT_EQ(outcome.Of("error").size(), 1u) << outcome.out;
  EXPECT_EQ(outcome.Of("error")[0]["linea"], 2);
  const auto again = Script("ana", "abrir-menu\n");
  EXPECT_EQ(again.exitCode, 64);
  ASSERT_EQ(again.Of("error").size(), 1u) << again.out;
  EXPECT_EQ(again.Of("error")[0]["texto"], "El menu ya esta abierto.");
}

}  // namespace
