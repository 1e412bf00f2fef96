// The host's lines in the order their events happened, waits on windows and threads, rows chosen
// by their record, the menu's end and start again, host events and requests.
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

// The lines of the run from the first of `kind` on, as "tipo" or "tipo:operacion" for trace lines.
std::vector<std::string> Kinds(const Outcome& outcome) {
  // One entry for each output line, in the same order, so a position in this list is also a
  // position in outcome.lines. The order test depends on that when it compares positions found in
  // either of them.
  std::vector<std::string> kinds;
  for (const auto& line : outcome.lines) {
    auto kind = line["tipo"].get<std::string>();
    if (kind == "seguridad") kind += ":" + line["operacion"].get<std::string>();
    if (kind == "paso") kind += ":" + std::to_string(line["linea"].get<int>());
    kinds.push_back(kind);
  }
  return kinds;
}

// Position of the first entry equal to `kind`, or kinds.size() when there is none. Callers must
// check the result against the size before using it as an index; a missing entry compares as later
// than every real one.
std::size_t IndexOf(const std::vector<std::string>& kinds, const std::string& kind) {
  const auto at = std::find(kinds.begin(), kinds.end(), kind);
  return static_cast<std::size_t>(at - kinds.begin());
}

// Alt+F12 on the menu: its guarded controls, by what a person reads on them, their names in brackets.
TEST_F(HostRun, TheSecurityDefinitionNamesTheMenusControlsByTheirCaptions) {
  // The answer comes before the key because Alt+F12 asks first and opens the definition window
  // after the reply. Each "ventana" line then names the window that the "cerrar" below it is meant
  // for.
  const auto outcome = Script("ana",
                              "responder Si\n"
                              "tecla Alt+F12\n"
                              "ventana \"Seguridad - Tulva:TreeApp\"\n"
                              "cerrar\n"
                              "ventana Tulva001\n"
                              "cerrar\n");
  ASSERT_TRUE(outcome.Of("error").empty()) << outcome.out;
  const auto definition = outcome.LastWindow("Wox71Seguridad");
  // Stops here when the window was not written, since the next lines dereference the optional.
  ASSERT_TRUE(definition.has_value()) << outcome.out;
  std::vector<std::string> rows;
  for (const auto& row : (*ControlOf(*definition, "?Controles"))["filas"]) rows.push_back(row["texto"]);
  // The whole list is compared, so an extra control, a missing one or a different order fails as
  // much as a wrong caption.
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
  // Positions from this list and positions counted over outcome.lines are mixed below; they agree
  // because the list has one entry per line.
  const auto kinds = Kinds(outcome);
  // Starts at the size, meaning not found. The loop does not stop at a match, so the last question
  // about WOX045 is the one kept.
  std::size_t asked = kinds.size();
  for (std::size_t i = 0; i < outcome.lines.size(); ++i) {
    const auto& line = outcome.lines[i];
    // The question is an O_VERIFI operation with WOX045 as its last argument. The line looked up
    // as "seguridad:WOX045" is another one, where WOX045 is the operation itself, and it must come
    // later.
    if (line["tipo"] == "seguridad" && line["operacion"] == "O_VERIFI" && line["argumentos"].back() == "WOX045") {
      asked = i;
    }
  }
  const auto define = IndexOf(kinds, "seguridad:WOX045");
  const auto help = IndexOf(kinds, "seguridad:O_TRAERTF");
  // These three are checked on their own so that a missing trace line is reported as such, and not
  // as a wrong order.
  ASSERT_LT(asked, kinds.size()) << outcome.out;
  ASSERT_LT(define, kinds.size()) << outcome.out;
  ASSERT_LT(help, kinds.size()) << outcome.out;
  // At the line that opened each window, before the window's first line; not at its close.
  const auto window = [&](const char* name) {
    // First line that describes a window of this name, or the number of lines when there is none.
    // The first matters: later snapshots of the same window would hide a late opening.
    for (std::size_t i = 0; i < outcome.lines.size(); ++i) {
      if (outcome.lines[i]["tipo"] == "ventana" && outcome.lines[i]["nombre"] == name) return i;
    }
    return outcome.lines.size();
  };
  // Expected order, numbered by script line: step 2 (Alt+F12), its message, the answer's check,
  // the definition call, the security window, step 3, step 6 (Alt+F11), the help call, the help
  // window, step 7. A window that was not written gets the number of lines as its position, which
  // is greater than that of the step after it, and the sort check fails.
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
  // Exactly these two, in this order: a second launch or a second notice after the choice would
  // also fail.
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
  // The refused press does not end the run: the script goes on to its last line and the code is 2,
  // as in the other runs that close the menu.
  EXPECT_EQ(outcome.exitCode, 2) << outcome.out;
  const auto errors = outcome.Of("error");
  ASSERT_EQ(errors.size(), 1u) << outcome.out;
  EXPECT_EQ(errors[0]["linea"], 3);
  // "sigue" marks an error after which the script continues. The wait that runs out in the next
  // test has no such key.
  EXPECT_EQ(errors[0]["sigue"], true);
  EXPECT_EQ(errors[0]["texto"].get<std::string>().rfind("ventana cubierta por \"Seguridad - Tulva:TreeApp\"", 0), 0u)
      << errors[0]["texto"];
  // ?Button7 (expand all) never ran: every snapshot of the menu keeps row 1 collapsed.
  for (const auto& window : outcome.Of("ventana")) {
    if (window["nombre"] != "Tulva001") continue;
    // A collapsed row has a negative level. Row 1 is at index 0, and the check covers all the
    // snapshots of the menu, not just the last.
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

// One script with the result it must give. In these cases 2 goes with a menu closed by the script
// and 70 with a wait that ran past its bound.
struct WaitCase {
  const char* name;
  const char* script;
  int exitCode;
  // Counted from 1 over the lines of `script`; it tells which wait failed when a script has
  // several.
  int errorLine;  // 0: no error
};

// Derives from the fixture as well as the parameter interface, so a parameterised test can call
// Script like the plain ones.
class HostWait : public HostRun, public testing::WithParamInterface<WaitCase> {};

TEST_P(HostWait, HoldsUntilItsConditionOrItsBound) {
  const auto& c = GetParam();
  const auto outcome = Script("luis", c.script);
  // The case's name goes into each failure message, since all the cases share this body.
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

// The script writes the procedure in lower case and the row still has to be found, so the match
// ignores case. ?Button7 comes first to expand the tree, which gives the 36 rows checked below.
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
  // The first thread is the menu's own. The second proves that row 29 was started and not row 18,
  // which reads the same.
  EXPECT_EQ(started, (std::vector<std::string>{"TULVA:TREEAPP", "KEB:BRWOFIOHAV"}));
  const auto menu = outcome.LastWindow("Tulva001");
  ASSERT_TRUE(menu.has_value());
  const auto& rows = (*ControlOf(*menu, "?List1"))["filas"];
  // An assertion rather than an expectation, because the rows are indexed up to 35 below.
  ASSERT_EQ(rows.size(), 36u);
  // A sample of rows by number, counted from 1. ORDEN is that number in three digits, as in row 18
  // and "018", so a record attached to the wrong row shows at once.
  const std::vector<std::pair<int, json>> expected{
      {1, json::parse(R"({"ORDEN":"001","PROCEDIMIENTO":"KOPRE","MODULO":"Administracion"})")},
      {3, json::parse(R"({"ORDEN":"003","PROCEDIMIENTO":"?EVALUACION","MODULO":"Evaluacion"})")},
      {5, json::parse(R"({"ORDEN":"005","PROCEDIMIENTO":"DUNF:SLCHEVE","MODULO":"Evaluacion"})")},
      {18, json::parse(R"({"ORDEN":"018","PROCEDIMIENTO":"DUNF:SLCOFIOHAV","MODULO":"Evaluacion"})")},
      {29, json::parse(R"({"ORDEN":"029","PROCEDIMIENTO":"KEB:BRWOFIOHAV","MODULO":"Evaluacion"})")},
      {36, json::parse(R"({"ORDEN":"036","PROCEDIMIENTO":"MIZ:GENAYUDA","MODULO":"Ayuda"})")}};
  // Row numbers start at 1 and the array at 0: row 18 is rows[17].
  for (const auto& [row, record] : expected) EXPECT_EQ(rows[row - 1]["registro"], record) << "row " << row;
  // The texts of rows 18 and 29 are equal, so only the record can tell them apart; without this
  // check the test could pass on rows that no longer share a caption.
  EXPECT_EQ(rows[17]["texto"], rows[28]["texto"]);
}

// `line` is the script line under test and `says` a part of the error it must give.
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
  // Two rows carry KOPRE. Taking either of them would be a guess, so the script must stop before
  // any program is started.
  EXPECT_TRUE(outcome.Of("programa").empty()) << "KOPRE ran anyway";
}

// The first case matches too many rows and the others none. The last three use values that are in
// the records, but under MODULO or ORDEN, to prove that the search looks at PROCEDIMIENTO alone.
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
    // pedro needs an entry in both files: his rights and group in the policy, his password in the
    // users file. The policy text is extended and not replaced, because the run for ana uses the
    // same folder.
    const auto policy = testsupport::ReadFile(folder_ / "seguridad.ini");
    testsupport::WriteFile(folder_ / "seguridad.ini",
                           policy + "\n[Usuario:pedro]\nGrupo=OTR\nAplicacion=RRHH\nDerechos=0,0,0,0\nOcultaArbol=0\n"
                                    "Paso=N\nVersion=3.2\nProcedimientos=DUNF:SLCHEPA\n\n[Grupo:OTR]\n"
                                    "Procedimientos=DUNF:SLCHEPA\n");
    auto users = host::UsersFile::Read(folder_ / "usuarios.txt");
    // SetPassword gives back nothing when it succeeds; a value here means that pedro was not
    // stored and the refusal below would prove nothing.
    ASSERT_EQ(users.SetPassword("pedro", AnaPassword, std::string("OTR"), std::string("ACME"), host::HashCost::Minimum),
              std::nullopt);
  }
  const auto refused = Script("pedro", "# nada que hacer: el menu no abre\n");
  const auto closed = Script("ana", "cerrar\n");
  // Gives the line only when there is exactly one. None and two or more both come back empty, so
  // the assertions below also check that the end is not said twice.
  const auto ended = [](const Outcome& outcome) {
    const auto lines = outcome.Of("menu-terminado");
    return lines.size() == 1 ? std::optional<json>(lines[0]) : std::nullopt;
  };
  ASSERT_TRUE(ended(refused).has_value()) << refused.out;
  ASSERT_TRUE(ended(closed).has_value()) << closed.out;
  EXPECT_EQ((*ended(refused))["motivo"], "rechazado");
  EXPECT_EQ((*ended(closed))["motivo"], "cerrado");
  EXPECT_EQ((*ended(closed))["respuesta"], 2);
  // The answer is 2 in both runs, so it cannot tell a refusal from a normal close. The motive
  // does, and so does the exit code of 77.
  EXPECT_EQ((*ended(refused))["respuesta"], 2);
  EXPECT_EQ(refused.exitCode, 77) << "a user the security service does not admit";
  EXPECT_TRUE(refused.Of("ventana").empty());
  // The end comes after the thread's end and before the last line.
  const auto kinds = Kinds(closed);
  // A missing thread end would get the size of the list as its position and fail here too.
  EXPECT_LT(IndexOf(kinds, "hilo-terminado"), IndexOf(kinds, "menu-terminado"));
  EXPECT_EQ(kinds.back(), "fin");
}

TEST_F(HostRun, AMenuLeftOpenIsEndedByTheShutdown) {
  // There is no closing line: the script ends with the menu still open, and the host has to end
  // it.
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
  // Index 0 is the menu before the first line and index i the menu after script line i, so five
  // lines give six entries.
  const auto after = MenuAfterEachLine(outcome, true);
  ASSERT_EQ(after.size(), 6u) << outcome.out;
  EXPECT_EQ(after[1]["ajustes"], after[0]["ajustes"]) << "event 1024 with 0 changed the menu";
  // "n" numbers the snapshots. The same number on both sides means that no new one was written for
  // an event without effect.
  EXPECT_EQ(after[1]["n"], after[0]["n"]) << "a menu that did not change was written again";
  // Collects the settings that are new or different after the second event. The test does not fix
  // which setting it is, only that there is exactly one.
  json changed = json::object();
  for (const auto& [key, value] : after[2]["ajustes"].items()) {
    if (!after[1]["ajustes"].contains(key) || after[1]["ajustes"][key] != value) changed[key] = value;
  }
  ASSERT_EQ(changed.size(), 1u) << after[2]["ajustes"];
  // The event carried 7 and the setting reads 1: the menu keeps that it was on, not the number
  // sent.
  EXPECT_EQ(changed.begin().value(), 1);
  EXPECT_EQ(after[3]["oculta"], true);
  EXPECT_EQ(after[4]["oculta"], false);
}

TEST_F(HostRun, TheMenuStartsAgainWithTheRequestAndSavedProcedureGiven) {
  // The procedure is given before the menu opens and in mixed case. It serves one start only:
  // after the first close, "abrir-menu" must open a menu with no row chosen.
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
  // Keyed by thread, with later lines replacing earlier ones, so what stays for each menu is its
  // last snapshot. The size of 2 checked below shows that the second menu ran on a thread of its
  // own.
  for (const auto& line : outcome.Of("ventana")) {
    if (line["nombre"] == "Tulva001") menus[line["hilo"].get<int>()] = line;
  }
  ASSERT_EQ(menus.size(), 2u) << outcome.out;
  // The map is ordered by thread number, so the lower thread is taken as the first menu and the
  // higher as the second.
  const auto& first = *ControlOf(menus.begin()->second, "?List1");
  const auto& second = *ControlOf(menus.rbegin()->second, "?List1");
  const long chosen = first["filaElegida"];
  // Must hold before the next lines: rows count from 1 and 0 means none chosen, so chosen - 1
  // would otherwise fall outside the array.
  ASSERT_GT(chosen, 0);
  EXPECT_EQ(first["filas"][chosen - 1]["texto"], "Planes de Accion");
  EXPECT_EQ(first["filas"][chosen - 1]["registro"]["PROCEDIMIENTO"], "DUNF:SLCHEPA");
  EXPECT_EQ(second["filaElegida"], 0);
}

// `setUp` is the text put before the final "cerrar", and `expandDisabled` the state expected of
// ?Button8.
struct RequestCase {
  const char* setUp;
  bool expandDisabled;
};

class HostRequest : public HostRun, public testing::WithParamInterface<RequestCase> {};

TEST_P(HostRequest, ReachesTheMenusControlRules) {
  // A rule that disables ?Button8 only when the menu is started with request 2.
  {
    auto text = testsupport::ReadFile(folder_ / "seguridad.ini");
    // The new rule goes right after an existing one of the same user interface, so it lands in the
    // same section of the policy. If the anchor line changes in the fixture's file, the assertion
    // stops the test before anything is written.
    const std::string anchor = "Regla.EVA.?Button7=1D\n";
    const auto at = text.find(anchor);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + anchor.size(), "Regla.EVA.?Button8=2D\n");
    testsupport::WriteFile(folder_ / "seguridad.ini", text);
  }
  const auto outcome = Script("luis", std::string(GetParam().setUp) + "cerrar\n");
  ASSERT_TRUE(outcome.Of("error").empty()) << outcome.out;
  // The last snapshot matters in the case that opens the menu twice: it belongs to the second
  // menu, the one started with request 2.
  const auto menu = outcome.LastWindow("Tulva001");
  ASSERT_TRUE(menu.has_value()) << outcome.out;
  EXPECT_EQ((*ControlOf(*menu, "?Button8"))["deshabilitado"], GetParam().expandDisabled) << GetParam().setUp;
}

// No request and request 1 leave the button enabled, so the rule depends on the number and not on
// a request being given. The last case gives the request between two menus, where it must reach
// the second.
INSTANTIATE_TEST_SUITE_P(Cases, HostRequest,
                         testing::Values(RequestCase{"", false}, RequestCase{"peticion 2\n", true},
                                         RequestCase{"peticion 1\n", false},
                                         RequestCase{"cerrar\npeticion 2\nabrir-menu\n", true}));

TEST_F(HostRun, StartLinesWhileTheMenuRunsAreRefused) {
  const auto outcome = Script("ana", "pulsar ?Button7\npeticion 2\ncerrar\n");
  EXPECT_EQ(outcome.exitCode, 64);
  ASSERT_EQ(outcome.Of("error").size(), 1u) << outcome.out;
  EXPECT_EQ(outcome.Of("error")[0]["linea"], 2);
  // "abrir-menu" as the first line is refused as well: the menu opens by itself at the start of a
  // script, and this line is for opening it again after a close.
  const auto again = Script("ana", "abrir-menu\n");
  EXPECT_EQ(again.exitCode, 64);
  ASSERT_EQ(again.Of("error").size(), 1u) << again.out;
  EXPECT_EQ(again.Of("error")[0]["texto"], "El menu ya esta abierto.");
}

}  // namespace
