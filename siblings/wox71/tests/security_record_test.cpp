// The WOX record of the current user after a start: filled from the user's section, cleared for a
// user the policy does not know, never touching WOX::PROCESO.
#include <gtest/gtest.h>

#include "policy_files.h"
#include "suite/data.h"
#include "suite/lifecycle.h"

namespace security_service::testing {
namespace {

// Puts old values into the shared WOX variables, starts the service for one user and compares each
// variable with a row of the table. The old values must be in place before Start, since an empty
// field proves clearing only if it held something earlier. The rights are listed in the order
// A_ADI, A_MOD, A_BOR, A_VERONLY, and the test reads them back in that order.
struct RecordCase {
  const char* what;
  const char* user;
  const char* application;
  const char* group;
  const char* version;
  const char* step;
  const char* hideTree;
  std::array<std::uint8_t, 4> rights;
};

const RecordCase Cases[] = {
    {"the user as written", "JPEREZ", "RRHH", "EVAL", "3.2", "S", "0", {1, 1, 0, 0}},
    {"the user in other letter case", "jperez", "RRHH", "EVAL", "3.2", "S", "0", {1, 1, 0, 0}},
    {"a user with only what is required", "MGOMEZ", "NOMINA", "ADM", "", "", "", {0, 0, 0, 0}},
    {"a user the policy does not know", "LTORRES", "", "", "", "", "", {0, 0, 0, 0}},
};

class SecurityRecordTest : public ServiceTest, public ::testing::WithParamInterface<RecordCase> {
 protected:
  // What an earlier user left behind, so that clearing shows.
  void Stale() {
    WOX::APLICACION.Set(rt::String<12>("VIEJA"));
    WOX::GRUPO.Set(rt::String<4>("VIEJ"));
    WOX::CNFOPCION.Set(rt::String<60>("9.9"));
    WOX::PASO.Set(rt::String<1>("X"));
    WOX::OCULTAARBOL.Set(rt::CString<11>("1"));
    // No row expects 9, so a right that the start leaves alone shows up as a mismatch.
    for (auto* right : {&WOX::A_ADI, &WOX::A_MOD, &WOX::A_BOR, &WOX::A_VERONLY}) right->Set(9);
    WOX::PROCESO.Set(rt::String<25>("Tulva:TreeApp"));
  }
};

TEST_P(SecurityRecordTest, IsFilledForTheCurrentUser) {
  const RecordCase& c = GetParam();
  Stale();
  // The added section gives MGOMEZ a group and an application and nothing else; version, step,
  // tree switch and rights must then come out empty or zero.
  Start(std::string(ExamplePolicy) + "[Usuario:MGOMEZ]\nGrupo=ADM\nAplicacion=NOMINA\n", c.user);
  ASSERT_EQ(reports_.Count(), 0u);
  // The name stays as the caller wrote it, jperez in small letters included, and is set even for
  // LTORRES, whom the policy does not know.
  EXPECT_EQ(WOX::USUARIO.Get().View(), c.user) << c.what;
  // The fixed-length strings are compared clipped, so that RRHH matches in a field of 12.
  EXPECT_EQ(WOX::APLICACION.Get().Clipped(), c.application) << c.what;
  EXPECT_EQ(WOX::GRUPO.Get().Clipped(), c.group) << c.what;
  EXPECT_EQ(WOX::CNFOPCION.Get().Clipped(), c.version) << c.what;
  EXPECT_EQ(WOX::PASO.Get().Clipped(), c.step) << c.what;
  EXPECT_EQ(WOX::OCULTAARBOL.Get().View(), c.hideTree) << c.what;
  const std::array<std::uint8_t, 4> rights{WOX::A_ADI.Get(), WOX::A_MOD.Get(), WOX::A_BOR.Get(), WOX::A_VERONLY.Get()};
  EXPECT_EQ(rights, c.rights) << c.what;
  EXPECT_EQ(WOX::PROCESO.Get().Clipped(), "Tulva:TreeApp") << "WOX::PROCESO belongs to other modules";
}

INSTANTIATE_TEST_SUITE_P(Users, SecurityRecordTest, ::testing::ValuesIn(Cases));

}  // namespace
}  // namespace security_service::testing
