// Policies that an attacker might write to get more than the policy allows: each one is refused
// as a whole, with one report that names the file and the doubtful line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "policy_files.h"
#include "suite/data.h"
#include "suite/lifecycle.h"
#include "suite/security.h"

namespace security_service::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Lines 1-5: JPEREZ of group EVAL may open Tulva:TreeApp only; lines 6-7 the group's list.
const std::string Base =
    "[Usuario:JPEREZ]\nGrupo=EVAL\nAplicacion=RRHH\nDerechos=1,1,0,0\nProcedimientos=Tulva:TreeApp\n"
    "[Grupo:EVAL]\nProcedimientos=Miz:GenAyuda\n";
// Lines 8-10 after Base: the menu's rules for EVAL.
const std::string Rules = "[Procedimiento:Tulva:TreeApp]\nControles=1\nRegla.EVAL.?Button7=1D\n";

struct DoubtfulCase {
  const char* what;
  std::string text;
  int line;          // the line that the report names
  const char* says;  // part of what it says is wrong
};

const DoubtfulCase Cases[] = {
    // Sections repeated under names that compare equal, or that differ only by a leading blank.
    {"a user section again with a leading blank", Base + Rules + "[Usuario: JPEREZ]\nGrupo=EVAL\nAplicacion=RRHH\nProcedimientos=*\n",
     11, "empieza con un blanco"},
    {"a user section again in lower case", Base + Rules + "[usuario:jperez]\nGrupo=EVAL\nAplicacion=RRHH\nProcedimientos=*\n", 11,
     "repite la de la linea 1"},
    {"a user section again with trailing blanks", Base + "[Usuario:JPEREZ   ]\nGrupo=ADM\nAplicacion=RRHH\n", 8, "repite"},
    {"a blank before the section's name", Base + "[ Usuario:JPEREZ]\nProcedimientos=*\n", 8, "empieza con un blanco"},
    {"a group section again with a blank", Base + "[Grupo: EVAL]\nProcedimientos=*\n", 8, "empieza con un blanco"},
    {"a group section again in other letters", Base + "[GRUPO:eval]\nProcedimientos=*\n", 8, "repite la de la linea 6"},
    {"a procedure section again", Base + Rules + "[Procedimiento:TULVA:TREEAPP]\nControles=0\n", 11, "repite la de la linea 8"},
    {"a help section again", Base + "[Ayuda]\nA=x\n[AYUDA]\nB=y\n", 10, "repite la de la linea 8"},
    // Keys repeated within a section.
    {"a list repeated", Base + Rules + "[Usuario:MGOMEZ]\nGrupo=ADM\nAplicacion=RRHH\nProcedimientos=*\nProcedimientos=Tulva:TreeApp\n",
     15, "repite la de la linea 14"},
    {"a second malformed Derechos", Base + "[Usuario:LTORRES]\nGrupo=EVAL\nAplicacion=RRHH\nDerechos=1,1,0,0\nDERECHOS=mucho\n", 12,
     "repite"},
    {"a second over-long Grupo", Base + "[Usuario:LTORRES]\nGrupo=EVAL\nAplicacion=RRHH\ngrupo=EVALUACION\n", 11, "repite"},
    {"a rule repeated with a blank", Base + Rules + "Regla.EVAL. ?Button7=0\n", 11, "blanco"},
    {"a rule repeated in other letters", Base + Rules + "regla.eval.?BUTTON7=0\n", 11, "repite la de la linea 10"},
    {"a rule repeated with a blank after the group", Base + Rules + "Regla.EVAL .?Button7=0\n", 11, "repite"},
    {"a help topic repeated", Base + "[Ayuda]\nTulva_TreeApp=uno\ntulva_treeapp=dos\n", 10, "repite"},
    // Misspelt sections and keys.
    {"an unknown section prefix", Base + "[Procedimientos:Tulva:TreeApp]\nControles=1\n", 8, "seccion desconocida"},
    {"a section without a prefix", Base + "[Seguridad]\nNivel=1\n", 8, "seccion desconocida"},
    {"a misspelt switch", Base + "[Procedimiento:Tulva:TreeApp]\nControl=1\nRegla.EVAL.?Button7=1D\n", 9, "clave desconocida 'Control'"},
    {"a misspelt rule prefix", Base + Rules + "Reglas.EVAL.?Button4=1X\n", 11, "clave desconocida"},
    {"a rule without its dot", Base + Rules + "Regla EVAL.?Button4=1X\n", 11, "clave desconocida"},
    {"an unknown key of a user", Base + "[Usuario:LTORRES]\nGrupo=EVAL\nAplicacion=RRHH\nProcedimiento=KOPRE\n", 11,
     "clave desconocida 'Procedimiento'"},
    {"an unknown key of a group", Base + "[Grupo:ADM]\nUsuarios=JPEREZ\n", 9, "clave desconocida"},
    // Passwords in any section and spelling.
    {"a rule-like key in a user section", Base + "[Usuario:LTORRES]\nGrupo=EVAL\nAplicacion=RRHH\nRegla.Password=hunter2\n", 11,
     "contrasena"},
    {"a decomposed tilde", Base + "[Usuario:LTORRES]\nGrupo=EVAL\nAplicacion=RRHH\nContrasen\xCC\x83" "a=hunter2\n", 11, "ASCII"},
    {"a composed tilde in the help", Base + "[Ayuda]\nContrase\xC3\xB1" "a=hunter2\n", 9, "ASCII"},
    {"Passwd in the help", Base + "[Ayuda]\nPasswd=hunter2\n", 9, "contrasena"},
    {"Pwd in the help", Base + "[Ayuda]\npwd=hunter2\n", 9, "contrasena"},
    {"a password word as a rule's control", Base + Rules + "Regla.EVAL.Password=hunter2\n", 11, "contrasena"},
    {"a password word as a rule's group", Base + Rules + "Regla.Clave.?Button1=hunter2\n", 11, "contrasena"},
    {"a password key in a group", Base + "[Grupo:ADM]\nClaveAdmin=hunter2\n", 9, "contrasena"},
    // The reader's own faults.
    {"a byte-order mark keeps the line numbers", "\xEF\xBB\xBF" + Base + "Derechos 1\n", 8, "'='"},
};

class DoubtfulPolicyTest : public ServiceTest, public ::testing::WithParamInterface<DoubtfulCase> {};

TEST_P(DoubtfulPolicyTest, IsRefusedAsAWholeWithOneReportThatNamesTheLine) {
  const DoubtfulCase& c = GetParam();
  Start(c.text);
  // What Base and Rules allow when valid, and what the doubtful lines try to add.
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "Tulva:TreeApp"), 0) << c.what;
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0) << c.what;
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "DUNF:SLCHEVE"), 0) << c.what;
  EXPECT_EQ(WOX71::O_VERIFI("MGOMEZ", "RRHH", "KOPRE"), 0) << c.what;
  EXPECT_EQ(WOX71::LEERSPR("RRHH", "Tulva:TreeApp"), "") << c.what;
  EXPECT_EQ(WOX71::LEERSCC("RRHH", "Tulva:TreeApp", "?Button7", "EVAL"), "") << c.what;
  EXPECT_EQ(WOX::A_ADI.Get(), 0) << c.what;

  const auto lines = reports_.Lines();
  ASSERT_EQ(lines.size(), 1u) << c.what;
  EXPECT_THAT(lines[0], HasSubstr("Politica de seguridad " + PolicyFile().string() + ", linea " + std::to_string(c.line) + ":"))
      << c.what;
  EXPECT_THAT(lines[0], HasSubstr(c.says)) << c.what;
  EXPECT_THAT(lines[0], Not(HasSubstr("hunter2"))) << "the report repeats what looks like a password";
}

INSTANTIATE_TEST_SUITE_P(Policies, DoubtfulPolicyTest, ::testing::ValuesIn(Cases));

// Without the doubtful lines the same texts are valid: the cases fail for the line they add.
TEST_F(ServiceTest, TheDoubtfulCasesStandOnAValidPolicy) {
  Start(Base + Rules + "[Ayuda]\nCambioClave=Cambie su clave cada mes.\n");
  EXPECT_EQ(reports_.Count(), 0u);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "Tulva:TreeApp"), 1);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "Miz:GenAyuda"), 1);
  EXPECT_EQ(WOX71::LEERSCC("RRHH", "Tulva:TreeApp", "?Button7", "EVAL"), "1D");
}

// An error manager whose report calls back into the service, as a host's may.
class CallingBack : public ServiceTest {
 protected:
  // Runs `call` on a thread of its own and waits a bounded time for it to return.
  // A call that hangs is left behind on its detached thread, so that the case fails instead of
  // hanging the whole run.
  static bool ReturnsInTime(std::function<void()> call) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> returned = done->get_future();
    std::thread([call = std::move(call), done] {
      call();
      done->set_value();
    }).detach();
    return returned.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  }
};

TEST_F(CallingBack, AReportThatStopsTheServiceDoesNotDeadlock) {
  WriteInPlace(PolicyFile(), Base + "Derechos=x\n");
  WriteInPlace(SettingsFile(), "[Seguridad]\nPolitica=policy.ini\n");
  ASSERT_TRUE(settings_.Init(SettingsFile().string()));
  std::atomic<int> reports{0};
  reports_.Errors().SetLog([&](std::string_view) {
    ++reports;
    WOX71::KILL();
  });
  EXPECT_TRUE(ReturnsInTime([this] { WOX71::INIT(&reports_.Errors(), &settings_); }));
  EXPECT_EQ(reports.load(), 1);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "Tulva:TreeApp"), 0);
}

TEST_F(CallingBack, AReportThatAsksAgainAfterTheFileChangedDoesNotDeadlock) {
  Start(Base);
  std::atomic<int> reports{0};
  std::atomic<int> answer{-1};
  reports_.Errors().SetLog([&](std::string_view) {
    if (++reports > 1) return;
    // The file changes again while the first report is out: the question finds it bad anew.
    WriteByRename(PolicyFile(), Base + "Derechos=y\nPaso=SN\n");
    answer = WOX71::O_VERIFI("JPEREZ", "RRHH", "Tulva:TreeApp");
  });
  WriteByRename(PolicyFile(), Base + "Derechos=x\n");
  EXPECT_TRUE(ReturnsInTime([] { WOX71::O_VERIFI("JPEREZ", "RRHH", "Tulva:TreeApp"); }));
  EXPECT_EQ(reports.load(), 2);
  EXPECT_EQ(answer.load(), 0);
}

}  // namespace
}  // namespace security_service::testing
