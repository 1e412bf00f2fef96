// The control-rules switch of a procedure and the rule of each control for a group.
#include <gtest/gtest.h>

#include "policy.h"
#include "policy_files.h"
#include "suite/lifecycle.h"
#include "suite/security.h"

namespace security_service::testing {
namespace {

// In the first rule the group ends at the dot after EVAL and all the rest, ?Lista.Columna2, is the
// control; its value is 2 once the comment behind it is dropped. The second rule has a lower-case
// group and blanks around '='.
const std::string Policy = std::string(ExamplePolicy) + R"(
[Procedimiento:KOPRE]
Controles=0
Regla.EVAL.?Lista.Columna2=2     ; the control's own name holds a dot
Regla.eval.?Entry1 = 1D
)";

struct RuleCase {
  const char* what;
  const char* procedure;
  const char* control;
  const char* group;
  std::optional<std::uint8_t> option;
  const char* expected;
};

// An empty expected text means that no rule applies. A rule counts only for its own procedure,
// control and group, so ?Button7 of Tulva:TreeApp gives 1D for EVAL, 1 for ADM and nothing for
// OTRO.
const RuleCase Rules[] = {
    {"as written", "Tulva:TreeApp", "?Button7", "EVAL", std::nullopt, "1D"},
    {"other letter case and blanks", "TULVA:TREEAPP   ", "?BUTTON7   ", "eval", std::nullopt, "1D"},
    {"the option is ignored", "Tulva:TreeApp", "?Button7", "EVAL", 7, "1D"},
    {"another group's rule", "Tulva:TreeApp", "?Button7", "ADM", std::nullopt, "1"},
    {"a group without a rule", "Tulva:TreeApp", "?Button7", "OTRO", std::nullopt, ""},
    {"a control without a rule", "Tulva:TreeApp", "?Button8", "EVAL", std::nullopt, ""},
    {"a rule of another procedure", "KOPRE", "?Button7", "EVAL", std::nullopt, ""},
    {"a control name with a dot", "kopre", "?lista.columna2", "EVAL", std::nullopt, "2"},
    {"blanks around the key and the value", "KOPRE", "?Entry1", "EVAL", std::nullopt, "1D"},
    {"a procedure without a section", "MIZ:BRWTHY", "?Button7", "EVAL", std::nullopt, ""},
};

class ControlRuleTest : public ServiceTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(ControlRuleTest, ReadsTheRuleOfTheControlForTheGroup) {
  Start(Policy);
  const RuleCase& c = GetParam();
  EXPECT_EQ(WOX71::LEERSCC("RRHH", c.procedure, c.control, c.group, c.option), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Rules, ControlRuleTest, ::testing::ValuesIn(Rules));

struct SwitchCase {
  const char* procedure;
  const char* expected;
};

class ProcedureSwitchTest : public ServiceTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(ProcedureSwitchTest, ReadsControles) {
  Start(Policy);
  EXPECT_EQ(WOX71::LEERSPR("RRHH", GetParam().procedure), GetParam().expected) << GetParam().procedure;
}

// KOPRE answers 0 from the section added above, while MIZ:BRWTHY has no section and answers an
// empty text, so a switch set to 0 stays distinct from one that is not set.
INSTANTIATE_TEST_SUITE_P(Procedures, ProcedureSwitchTest,
                         ::testing::Values(SwitchCase{"Tulva:TreeApp", "1"}, SwitchCase{"tulva:treeapp  ", "1"},
                                           SwitchCase{"KOPRE", "0"}, SwitchCase{"MIZ:BRWTHY", ""}));

// The first character picks the kind and the second refines it: 1 hides, as does 1H, but 1D
// disables in either letter case. A 2 alone or before a blank restricts nothing, while 2d and 2X
// disable on modifying. The texts that start with 0 or 3 restrict nothing.
TEST(RuleMeaningTest, TellsWhatARuleDoes) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "sin restriccion"},  {"0", "sin restriccion"}, {"3D", "sin restriccion"},
      {"1", "oculto"},          {"1 ", "oculto"},         {"1H", "oculto"},
      {"1D", "deshabilitado"},  {"1d", "deshabilitado"},  {"2", "sin restriccion"},
      {"2 ", "sin restriccion"}, {"2d", "deshabilitado al modificar"}, {"2X", "deshabilitado al modificar"},
  };
  for (const auto& [rule, meaning] : cases) EXPECT_EQ(RuleMeaning(rule), meaning) << "'" << rule << "'";
}

}  // namespace
}  // namespace security_service::testing
