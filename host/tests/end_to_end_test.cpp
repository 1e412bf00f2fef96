// The built host acting on the menu as its user would, line by line of a script: the rows and
// controls each user gets, launches, keys, message boxes, the verbs' fit to their controls.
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

// `rows` counts all rows of the tree, those inside closed branches too. firstRow and lastRow are
// compared as the start of a row's text, not as the whole of it.
struct UserCase {
  const char* user;
  std::size_t rows;
  const char* firstRow;
  const char* lastRow;
  // ?Button4 is the button that hides the menu when pressed, as TheHiddenMenuShowsAgain shows.
  bool helpButtonHidden;   // ?Button4
  bool expandDisabled;     // ?Button7
};

class HostUser : public HostRun, public testing::WithParamInterface<UserCase> {};

TEST_P(HostUser, GetsTheRowsAndControlsThePolicyGivesThem) {
  const auto& c = GetParam();
  // Just names the window and closes it, so the last snapshot is the menu as the policy shaped it,
  // before any action of the user.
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
  // The last line repeats the exit code. Below 64 it is the menu's own response; the refusals and
  // failures tested further down end with 64 or more, so the bound tells a normal close from a
  // fault.
  EXPECT_EQ(outcome.Of("fin").back()["codigo"], outcome.exitCode);
  EXPECT_NE(outcome.exitCode, 64);
  EXPECT_LT(outcome.exitCode, 64) << outcome.err;
}

// ana sees all 36 rows, with administration first. luis has 30, starting at the evaluation branch,
// and also finds ?Button4 hidden and ?Button7 disabled: the same menu under two groups of the
// policy.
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

// One script line and what a control must show once the line has run. The cases of a test form one
// script, so each starts from the state the one before it left.
struct ActionCase {
  const char* line;
  const char* control;
  std::function<json(const json&)> read;  // what to look at in the control
  json expected;
};

// Rows count from 1, as in the script, and the array from 0. The sign says whether a branch is
// open and the size how deep it lies: -1 is a closed top row, 1 the same row open, 2 an open
// branch below it.
std::function<json(const json&)> Level(int row) {
  return [row](const json& c) { return c["filas"][row - 1]["nivel"]; };
}


std::string ScriptOf(const std::vector<ActionCase>& cases) {
  std::string script;
  for (const auto& c : cases) script += std::string(c.line) + "\n";
  return script;
}

// After line i of the script, its case holds.
void ExpectAfterEachLine(const std::vector<ActionCase>& cases, const Outcome& outcome) {
  // An ASSERT in a helper leaves only the helper; the calling test goes on with its own checks.
  ASSERT_TRUE(outcome.Of("error").empty()) << outcome.out;
  const auto after = MenuAfterEachLine(outcome);
  // One state before the first line and one after each case. The state after the last case is
  // recorded by the step that follows it, so the script needs one more line, such as "cerrar",
  // after the cases.
  ASSERT_GE(after.size(), cases.size() + 1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto* control = ControlOf(after[i + 1], cases[i].control);
    ASSERT_NE(control, nullptr) << cases[i].control;
    EXPECT_EQ(cases[i].read(*control), cases[i].expected) << "after line " << i + 1 << ": " << cases[i].line;
  }
}

TEST_F(HostRun, ActsOnTheMenuAsItsUserWould) {
  // Makes a reader for one key of the control, for cases that need no more than a plain value.
  const auto field = [](const char* key) { return [key](const json& c) { return c[key]; }; };
  // The order matters: "contraer" has something to close only because the line before opened the
  // branch, and "desmarcar" because the line before checked the box.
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
  // Right has two meanings here: on a closed branch it opens it, on an open one it goes to the
  // first child. Left on a child goes to its parent, and on an open branch closes it. Rows keep
  // their number in the whole tree, even while some are hidden.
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
  // The cases leave row 2 highlighted and closed. Right opens it, Right goes on to row 3, and two
  // Downs reach row 5, "Plan de Accion", where Enter acts. Closing the window it opens lets the
  // launched thread end.
  const auto outcome = Script("luis", ScriptOf(cases) + "tecla Right\ntecla Right\ntecla Down\ntecla Down\n" +
                                          "tecla Enter\nventana \"DUNF:BRWHEPA\"\npulsar ?Cerrar\n");
  ExpectAfterEachLine(cases, outcome);
  // Enter on "Plan de Accion" launches it, as a double click does.
  bool launched = false;
  for (const auto& line : outcome.Of("hilo-iniciado")) launched = launched || line["procedimiento"] == "DUNF:BRWHEPA";
  EXPECT_TRUE(launched) << outcome.out;
}

TEST_F(HostRun, AKeyNothingTakesIsReportedOnItsLine) {
  // The full text is compared, since it tells the script's author which window and which control
  // had the focus. The two cases differ in that: a highlighted row gives the focus to the list,
  // while a menu just opened has it on its first button.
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
    // 64 stands for a script line that cannot be carried out, the same code that a line with an
    // unknown order gets.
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
  // The answer is given before the key, because the box needs it while the key's line is still
  // running.
  const auto outcome = Script("ana", "responder Cancelar\ntecla Alt+F12\ncerrar\n");
  const auto boxes = outcome.Of("mensaje");
  ASSERT_EQ(boxes.size(), 1u) << outcome.out;
  EXPECT_EQ(boxes[0]["texto"], "Define Seguridad en tulva\n para el Procedimiento :\n ? Tulva:TreeApp");
  EXPECT_EQ(boxes[0]["titulo"], "TULVA VERSION 3.2");
  EXPECT_EQ(boxes[0]["icono"], "informacion");
  // Both buttons are checked, in order, and the default one is "Cancelar": a bare Enter would not
  // go on to define security.
  EXPECT_EQ(boxes[0]["botones"], json::parse(R"(["Si","Cancelar"])"));
  EXPECT_EQ(boxes[0]["predeterminado"], "Cancelar");
  EXPECT_EQ(boxes[0]["respuesta"], "Cancelar");
  // Cancel opens no security definition window.
  for (const auto& window : outcome.Of("ventana")) {
    // rfind from position 0 matches only at the start of the title, so npos means that the title
    // does not begin with "Seguridad".
    EXPECT_EQ(window["titulo"].get<std::string>().rfind("Seguridad", 0), std::string::npos) << window["titulo"];
  }
  EXPECT_TRUE(outcome.Of("error").empty());
}

TEST_F(HostRun, ABoxNobodyAnsweredEndsTheRunWithAClearError) {
  const auto outcome = Script("ana", "tecla Alt+F12\npulsar ?Button7\n");
  // 70 and not 64: the line itself was well formed, but the run came to a point it could not pass.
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
  // An answer still unused at the end is a failure, even though the menu closed normally.
  // Otherwise a script whose expected box never came would pass unnoticed.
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
  // One entry per snapshot of the menu: shown at the start, hidden by ?Button4, shown by
  // "mostrar-menu", hidden by the launch and shown when the launched thread ends.
  std::vector<bool> hidden;
  for (const auto& window : outcome.Of("ventana")) {
    if (window["nombre"] == "Tulva001") hidden.push_back(window["oculta"]);
  }
  EXPECT_EQ(hidden, (std::vector<bool>{false, true, false, true, false})) << outcome.out;
  std::vector<long> hideNotes;
  for (const auto& note : outcome.Of("aviso")) {
    // Code 2 is the notice the menu gives when it hides. Its parameter tells why: 0 for the
    // button, a thread's number for a launch.
    if (note["codigo"] == 2) hideNotes.push_back(note["parametro"]);
  }
  ASSERT_EQ(hideNotes.size(), 2u) << outcome.out;
  EXPECT_EQ(hideNotes[0], 0);  // the hide button: no thread
  EXPECT_GT(hideNotes[1], 0);  // the launch: its thread
  const auto shown = outcome.Of("mostrar-menu");
  ASSERT_EQ(shown.size(), 1u) << outcome.out;
  // The single "mostrar-menu" line carries the number of the launched thread, so it comes from
  // that thread's end and not from the order in the script.
  EXPECT_EQ(shown[0]["hiloTerminado"], hideNotes[1]);
}

TEST_F(HostRun, TheAdministrationProgramGetsThePasswordMasked) {
  // ?Button7 opens all the branches first, so the row to choose is showing.
  const auto outcome = Script("ana", "pulsar ?Button7\nelegir ?List1 \"Modulo de Administracion\"\ncerrar\n");
  const auto programs = outcome.Of("programa");
  ASSERT_EQ(programs.size(), 1u) << outcome.out << outcome.err;
  EXPECT_EQ(programs[0]["programa"], "KoPRE.exe");
  // One argument with five parts between commas, the mask in the password's place, then the group
  // and the company from the users file. This form is why a password may hold no comma.
  EXPECT_EQ(programs[0]["argumentos"], json::parse(R"(["ana,<secret>,S,ADM,ACME"])"));
}

TEST_F(HostRun, SecurityTraceSaysWhoMaySeeWhat) {
  const auto outcome = Script("luis", "cerrar\n", {"--trace", "security"});
  bool kopreRefused = false;
  for (const auto& line : outcome.Of("seguridad")) {
    // The number of arguments is tested before the third is read. With "KOPRE" there, the line is
    // the question whether luis may use the administration procedure.
    if (line["operacion"] == "O_VERIFI" && line["argumentos"].size() == 3 && line["argumentos"][2] == "KOPRE") {
      // The response is text, so "0" is compared as a string. A refusal must also carry a reason,
      // or the trace would not help whoever writes the policy.
      kopreRefused = line["respuesta"] == "0";
      EXPECT_FALSE(line["motivo"].get<std::string>().empty());
    }
  }
  EXPECT_TRUE(kopreRefused) << outcome.out;
}

TEST_F(HostRun, TheSameScriptWritesTheSameLines) {
  // Touches many kinds of lines: typing, highlighting, a launch, another window and a new size.
  // Nothing in them may depend on the time, a process number or an address in memory.
  const std::string script =
      "pulsar ?Button7\nescribir ?loc:find \"accion\"\nresaltar ?List1 5\nelegir ?List1 \"Planes de Accion\"\n"
      "ventana \"DUNF:SLCHEPA\"\npulsar ?Cerrar\nventana Tulva001\ntamano 232 372\ncerrar\n";
  const auto first = Script("ana", script);
  const auto second = Script("ana", script);
  // Two runs that both failed without output would be equal as well, so an empty output is ruled
  // out first.
  EXPECT_FALSE(first.out.empty());
  EXPECT_EQ(first.out, second.out);
}


// `says` is the full error text. Empty marks the line as one that must work, and the test then
// takes its other branch.
struct VerbCase {
  const char* line;
  const char* says;  // in the error; empty: the line is performed
};

class HostVerb : public HostRun, public testing::WithParamInterface<VerbCase> {};

TEST_P(HostVerb, FitsOnlyTheKindOfControlItActsOn) {
  const auto& c = GetParam();
  const auto outcome = Script("ana", std::string(c.line) + "\ncerrar\n");
  const auto errors = outcome.Of("error");
  // The allowed verbs end here: no error, and the exit code of a menu closed in the normal way.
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
  // The values the two controls have when the menu opens. Had 'escribir' reached the button, or a
  // wrong verb the check box, a different value would show here.
  EXPECT_EQ((*ControlOf(*menu, "?Button7"))["valor"], "") << c.line;
  EXPECT_EQ((*ControlOf(*menu, "?LOC:EXACT"))["valor"], "0") << c.line;
}

// Six rows try a verb on a control of the wrong kind, and the message names that kind and the ones
// the verb accepts. The last three are their counterpart, writing, checking and pressing where it
// fits, so a host that refused everything would not pass.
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
  // 70, as for a box left without an answer: the script's lines are well formed, and only the box
  // that came shows that the answer does not fit.
  EXPECT_EQ(outcome.exitCode, 70);
  const auto errors = outcome.Of("error");
  ASSERT_EQ(errors.size(), 1u) << outcome.out;
  const auto text = errors[0]["texto"].get<std::string>();
  EXPECT_NE(text.find("El guion responde 'Aceptar'"), std::string::npos) << text;
  // Naming the buttons lets the script be corrected without opening the box by hand.
  EXPECT_NE(text.find("solo tiene los botones Si, Cancelar."), std::string::npos) << text;
}

TEST_F(HostRun, AScriptThatStartsWithAByteOrderMarkRuns) {
  // The mark is dropped here, unlike in the users file, where it is a fault. Kept, it would stick
  // to the first order and make it an unknown one. The last escape ends before the 'p', which is
  // not a hexadecimal digit.
  const auto outcome = Script("ana", "\xEF\xBB\xBFpulsar ?Button7\ncerrar\n");
  EXPECT_TRUE(outcome.Of("error").empty()) << outcome.out;
  const auto steps = outcome.Of("paso");
  ASSERT_EQ(steps.size(), 2u) << outcome.out;
  EXPECT_EQ(steps[0]["orden"], "pulsar ?Button7");
}


}  // namespace
