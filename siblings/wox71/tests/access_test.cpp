// Who may open what: deny by default, names compared without letter case or trailing blanks.
#include <gtest/gtest.h>

#include "policy_files.h"
#include "suite/lifecycle.h"
#include "suite/security.h"

namespace security_service::testing {
namespace {

// These sections give each way of being let in a user of its own: MGOMEZ has an own list and a
// group list, ADMIN has '*' in the own list, and SUPER has no own list and gets '*' from the
// group, where it follows another entry. SOLO names a group, NADA, that has no section here.
const std::string Policy = std::string(ExamplePolicy) + R"(
[Usuario:MGOMEZ]
Grupo=ADM
Aplicacion=NOMINA
Procedimientos=DUNF:SLCHEVE
[Grupo:ADM]
Procedimientos=SENT8:BRWHABT
[Usuario:ADMIN]
Grupo=ADM
Aplicacion=RRHH
Procedimientos=*
[Usuario:SUPER]
Grupo=TODO
Aplicacion=RRHH
[Grupo:TODO]
Procedimientos=KEB:BRWOFIOHAV, *
[Usuario:SOLO]
Grupo=NADA
Aplicacion=RRHH
Procedimientos=KOPRE
)";

struct AccessCase {
  const char* what;
  const char* user;
  const char* application;
  const char* procedure;
  // What O_VERIFI must return: 1 opens, 0 refuses.
  std::uint8_t expected;
};

// Names must match whole: 'Tulva' and 'KOPREX' get 0 although 'Tulva:TreeApp' and 'KOPRE' are
// listed. Trailing blanks are ignored but a leading one counts, so ' KOPRE' gets 0. The
// application must be the user's own even under '*': ADMIN gets 1 in RRHH and 0 in NOMINA.
const AccessCase Cases[] = {
    {"own list, as written", "JPEREZ", "RRHH", "Tulva:TreeApp", 1},
    {"own list, other letter case", "jperez", "rrhh", "TULVA:TREEAPP", 1},
    {"own list, trailing blanks", "JPEREZ     ", "RRHH    ", "Tulva:TreeApp        ", 1},
    {"own list, second entry", "JPEREZ", "RRHH", "kopre", 1},
    {"group list, upper case", "JPEREZ", "RRHH", "MIZ:BRWTHY", 1},
    {"group list, last entry", "Jperez", "Rrhh", "wox045", 1},
    {"not listed anywhere", "JPEREZ", "RRHH", "DUNF:SLCHEVE", 0},
    {"a prefix of a listed name", "JPEREZ", "RRHH", "Tulva", 0},
    {"a listed name with more after it", "JPEREZ", "RRHH", "KOPREX", 0},
    {"leading blanks are part of the name", "JPEREZ", "RRHH", " KOPRE", 0},
    {"blank procedure", "JPEREZ", "RRHH", "   ", 0},
    {"another application", "JPEREZ", "NOMINA", "KOPRE", 0},
    {"blank application", "JPEREZ", "", "KOPRE", 0},
    {"unknown user", "LTORRES", "RRHH", "KOPRE", 0},
    {"blank user", "", "RRHH", "KOPRE", 0},
    {"another user's list", "MGOMEZ", "NOMINA", "KOPRE", 0},
    {"another user's own list", "MGOMEZ", "NOMINA", "DUNF:SLCHEVE", 1},
    {"another group's list", "JPEREZ", "RRHH", "SENT8:BRWHABT", 0},
    {"own group's list", "MGOMEZ", "NOMINA", "sent8:brwhabt", 1},
    {"'*' in the own list", "ADMIN", "RRHH", "ANY:THING", 1},
    {"'*' does not open another application", "ADMIN", "NOMINA", "KOPRE", 0},
    {"'*' in the group's list", "SUPER", "RRHH", "ANY:THING", 1},
    {"a group without a section adds nothing", "SOLO", "RRHH", "WOX045", 0},
    {"a group without a section keeps the own list", "SOLO", "RRHH", "KOPRE", 1},
};

class AccessTest : public ServiceTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(AccessTest, AnswersAsThePolicySays) {
  Start(Policy);
  const AccessCase& c = GetParam();
  EXPECT_EQ(WOX71::O_VERIFI(c.user, c.application, c.procedure), c.expected) << c.what;
  // A refused policy would also answer 0, so without this check the refusing rows could pass for
  // the wrong reason.
  EXPECT_EQ(reports_.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Names, AccessTest, ::testing::ValuesIn(Cases));

TEST(AccessWithoutServiceTest, RefusesBeforeInitAndAfterKill) {
  // The service is global and an earlier test may have left it running, so it is stopped first;
  // this test has no fixture and never calls INIT.
  WOX71::KILL();
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0);
  EXPECT_EQ(WOX71::LEERSPR("RRHH", "Tulva:TreeApp"), "");
  EXPECT_EQ(WOX71::LEERSCC("RRHH", "Tulva:TreeApp", "?Button7", "EVAL"), "");
}

// Keys that look like a password inside a rule or a help topic name a control or a frame.
TEST_F(ServiceTest, AcceptsPasswordWordsInControlNamesAndHelpTopics) {
  // The example ends with its [Ayuda] section, which takes one more topic.
  Start(std::string(ExamplePolicy) + "CambioClave=Cambie su clave cada mes.\n"
                                     "[Procedimiento:KOPRE]\nRegla.EVAL.?Clave=1D\n");
  // No report means that 'Clave' inside CambioClave and ?Clave did not get the file refused as one
  // that holds a password.
  EXPECT_EQ(reports_.Count(), 0u);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 1);
  EXPECT_EQ(WOX71::LEERSCC("RRHH", "KOPRE", "?CLAVE", "EVAL"), "1D");
}

}  // namespace
}  // namespace security_service::testing
