// A changed policy file is obeyed at the next call, however it was changed, and so is the WOX
// record; the service can be stopped and started again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "policy_files.h"
#include "suite/data.h"
#include "suite/lifecycle.h"
#include "suite/security.h"

namespace security_service::testing {
namespace {

using ::testing::HasSubstr;

// Two policies of the same size: a rewrite in place may leave the same size and, on a coarse
// clock, the same times.
const std::string Before = "[Usuario:JPEREZ]\nGrupo=EVAL\nAplicacion=RRHH\nDerechos=1,1,0,0\nVersion=3.2\n"
                           "Procedimientos=KOPRE\n[Procedimiento:KOPRE]\nRegla.EVAL.?B1=1D\n";
const std::string After = "[Usuario:JPEREZ]\nGrupo=EVAL\nAplicacion=RRHH\nDerechos=0,1,0,1\nVersion=3.3\n"
                          "Procedimientos=KOPRX\n[Procedimiento:KOPRE]\nRegla.EVAL.?B1=2 \n";
const std::string Broken = "[Usuario:JPEREZ]\nGrupo=EVAL\nAplicacion=RRHH\nDerechos=0,1,0,X\nVersion=3.3\n"
                           "Procedimientos=KOPRE\n[Procedimiento:KOPRE]\nRegla.EVAL.?B1=2 \n";

using Writer = void (*)(const std::filesystem::path&, const std::string&);

struct ChangeCase {
  const char* name;
  Writer write;
};

class PolicyChangeTest : public ServiceTest, public ::testing::WithParamInterface<ChangeCase> {
 protected:
  void ExpectBefore() {
    EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 1);
    EXPECT_EQ(WOX71::LEERSCC("RRHH", "KOPRE", "?B1", "EVAL"), "1D");
    EXPECT_EQ(WOX::A_ADI.Get(), 1);
    EXPECT_EQ(WOX::CNFOPCION.Get().Clipped(), "3.2");
  }
  void ExpectAfter() {
    EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0);
    EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRX"), 1);
    EXPECT_EQ(WOX71::LEERSCC("RRHH", "KOPRE", "?B1", "EVAL"), "2");
    EXPECT_EQ(WOX::A_ADI.Get(), 0);
    EXPECT_EQ(WOX::A_VERONLY.Get(), 1);
    EXPECT_EQ(WOX::CNFOPCION.Get().Clipped(), "3.3");
  }
};

TEST_P(PolicyChangeTest, AChangeShowsAtTheNextCall) {
  ASSERT_EQ(Before.size(), After.size());
  Start(Before);
  ExpectBefore();
  GetParam().write(PolicyFile(), After);
  ExpectAfter();
  GetParam().write(PolicyFile(), Before);
  ExpectBefore();
  EXPECT_EQ(reports_.Count(), 0u);
}

TEST_P(PolicyChangeTest, EachNewBadStateIsReportedOnce) {
  Start(Before);
  GetParam().write(PolicyFile(), Broken);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0);
  EXPECT_EQ(WOX::A_MOD.Get(), 0) << "rights of the old policy stay";
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0);
  ASSERT_EQ(reports_.Count(), 1u);
  EXPECT_THAT(reports_.Lines()[0], HasSubstr(", linea 4:"));

  // Still bad, but otherwise.
  GetParam().write(PolicyFile(), Broken + "Password=x\n");
  EXPECT_EQ(WOX71::LEERSPR("RRHH", "KOPRE"), "");
  ASSERT_EQ(reports_.Count(), 2u);

  GetParam().write(PolicyFile(), After);
  ExpectAfter();
  EXPECT_EQ(reports_.Count(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Writers, PolicyChangeTest,
                         ::testing::Values(ChangeCase{"ByRename", WriteByRename}, ChangeCase{"InPlace", WriteInPlace}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceTest, AFileThatComesAndGoesIsFollowed) {
  WriteInPlace(SettingsFile(), "[Seguridad]\nPolitica=policy.ini\n");
  StartAgain();
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0);
  EXPECT_EQ(reports_.Count(), 1u);

  WriteByRename(PolicyFile(), Before);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 1);
  EXPECT_EQ(WOX::GRUPO.Get().Clipped(), "EVAL");

  Remove(PolicyFile());
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0);
  EXPECT_TRUE(WOX::GRUPO.Get().Blank());
  EXPECT_EQ(reports_.Count(), 2u);
}

// Writes that reach the file by another name than the settings give: the watch of the file itself
// sees them, as the watch of its folder sees a new file put in its place.
struct OtherNameCase {
  const char* name;
  // Makes `other` (in another folder) lead to the policy file, or the policy file lead to it.
  void (*link)(const std::filesystem::path& policy, const std::filesystem::path& other);
};

class OtherNameTest : public ServiceTest, public ::testing::WithParamInterface<OtherNameCase> {};

TEST_P(OtherNameTest, AWriteThroughAnotherNameShowsAtTheNextCall) {
  ::testsupport::ScratchFolder elsewhere{"wox71"};
  const auto other = elsewhere.Path() / "otra.ini";
  WriteInPlace(other, Before);
  GetParam().link(PolicyFile(), other);
  WriteInPlace(SettingsFile(), "[Seguridad]\nPolitica=policy.ini\n");
  StartAgain();
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 1);

  {
    std::ofstream out(other, std::ios::binary | std::ios::trunc);
    out << After;
  }
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRX"), 1);
  EXPECT_EQ(reports_.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Links, OtherNameTest,
    ::testing::Values(OtherNameCase{"HardLink", [](const auto& policy, const auto& other) { std::filesystem::create_hard_link(other, policy); }},
                      OtherNameCase{"SymbolicLink", [](const auto& policy, const auto& other) { std::filesystem::create_symlink(other, policy); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A file written again with the content it had is the same policy: nothing is parsed or reported
// again, while a new content is.
TEST_F(ServiceTest, TheSameContentWrittenAgainIsNoNewState) {
  Start(Broken);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0);
  ASSERT_EQ(reports_.Count(), 1u);
  WriteByRename(PolicyFile(), Broken);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0);
  WriteInPlace(PolicyFile(), Broken);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0);
  EXPECT_EQ(reports_.Count(), 1u) << "the same bad content is reported once";
  WriteInPlace(PolicyFile(), Before);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 1);
  WriteInPlace(PolicyFile(), Broken);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0);
  EXPECT_EQ(reports_.Count(), 2u) << "a bad content that comes back is a new state";
}

TEST_F(ServiceTest, KillRefusesEverythingAndInitStartsAfresh) {
  Start(Before);
  WOX71::KILL();
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0);
  EXPECT_EQ(WOX71::LEERSCC("RRHH", "KOPRE", "?B1", "EVAL"), "");
  EXPECT_EQ(WOX::A_ADI.Get(), 0);
  EXPECT_EQ(WOX::USUARIO.Get().View(), "JPEREZ");

  // A second start reads the file as it now stands and reports to its own manager.
  WriteInPlace(PolicyFile(), Broken);
  ReportLog second;
  WOX71::INIT(&second.Errors(), &settings_);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0);
  EXPECT_EQ(second.Count(), 1u);
  EXPECT_EQ(reports_.Count(), 0u);

  // And a third one, with the same file, reports it again: nothing of the old start remains.
  WOX71::INIT(&reports_.Errors(), &settings_);
  EXPECT_EQ(reports_.Count(), 1u);
  WriteByRename(PolicyFile(), Before);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 1);
}

// Callers on several threads while the file is swapped: every answer comes from one whole policy.
TEST_F(ServiceTest, CallersOnManyThreadsSeeWholePolicies) {
  Start(Before);
  std::atomic<bool> stop{false};
  std::atomic<int> strange{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i) {
    callers.emplace_back([&] {
      while (!stop) {
        const std::string rule = WOX71::LEERSCC("RRHH", "KOPRE", "?B1", "EVAL");
        if (rule != "1D" && rule != "2") ++strange;
        const std::string group(WOX::GRUPO.Get().Clipped());
        if (group != "EVAL") ++strange;
      }
    });
  }
  for (int i = 0; i < 50; ++i) WriteByRename(PolicyFile(), i % 2 == 0 ? After : Before);
  stop = true;
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(strange, 0);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 1);
  EXPECT_EQ(reports_.Count(), 0u);
}

}  // namespace
}  // namespace security_service::testing

namespace security_service::testing {
namespace {

// A policy grants rights, so it is believed only as the users file is: its owner the caller or
// root, nobody else may write it, and nobody else may put another file in its place.
struct TrustCase {
  const char* name;
  void (*spoil)(const std::filesystem::path& policy);
  const char* says;  // in the report; empty: the policy is believed
  bool needsRoot = false;
};

void PrintTo(const TrustCase& item, std::ostream* out) { *out << item.name; }

const TrustCase TrustCases[] = {
    {"OthersMayWriteIt", [](const auto& policy) { std::filesystem::permissions(policy, std::filesystem::perms(0666)); },
     "otros usuarios de la maquina pueden escribir en el"},
    {"AGroupOfOthersMayWriteIt",
     [](const auto& policy) {
       ASSERT_EQ(::chown(policy.c_str(), static_cast<uid_t>(-1), 65534), 0);
       std::filesystem::permissions(policy, std::filesystem::perms(0620));
     },
     "otros usuarios de la maquina pueden escribir en el", true},
    // root's own group has root alone in it, as a user's private group has the user (umask 002).
    {"ItsOwnersPrivateGroupMayWriteIt",
     [](const auto& policy) {
       ASSERT_EQ(::chown(policy.c_str(), static_cast<uid_t>(-1), 0), 0);
       std::filesystem::permissions(policy, std::filesystem::perms(0660));
     },
     "", true},
    {"ItsFolderIsEverybodys",
     [](const auto& policy) { std::filesystem::permissions(policy.parent_path(), std::filesystem::perms(0777)); },
     "admite escritura de todos sin el bit pegajoso"},
    {"AStickyFolderIsFine",
     [](const auto& policy) { std::filesystem::permissions(policy.parent_path(), std::filesystem::perms(01777)); }, ""},
    {"AReadOnlyFileIsFine", [](const auto& policy) { std::filesystem::permissions(policy, std::filesystem::perms(0400)); },
     ""},
    {"AnotherUsersFile", [](const auto& policy) { ASSERT_EQ(::chown(policy.c_str(), 65534, 65534), 0); },
     "es del usuario numero 65534", true},
    {"AnotherUsersFolder", [](const auto& policy) { ASSERT_EQ(::chown(policy.parent_path().c_str(), 65534, 65534), 0); },
     "es del usuario numero 65534, que puede poner otro archivo en su lugar", true},
};

class PolicyTrustTest : public ServiceTest, public ::testing::WithParamInterface<TrustCase> {
 protected:
  void TearDown() override {
    ServiceTest::TearDown();
    std::filesystem::permissions(folder_.Path(), std::filesystem::perms(0700));
    [[maybe_unused]] const int owned = ::chown(folder_.Path().c_str(), ::geteuid(), ::getegid());
  }
};

TEST_P(PolicyTrustTest, OnlyAPolicyNobodyElseCouldHaveWrittenGrantsRights) {
  if (GetParam().needsRoot && ::geteuid() != 0) GTEST_SKIP() << "giving a file away needs the administrator";
  Start(Before);
  ASSERT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 1);
  GetParam().spoil(PolicyFile());
  if (HasFatalFailure()) return;
  const bool believed = *GetParam().says == '\0';
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), believed ? 1 : 0) << "asked at once after the change";
  if (believed) {
    EXPECT_EQ(reports_.Count(), 0u);
    return;
  }
  EXPECT_EQ(WOX::A_ADI.Get(), 0) << "rights of a doubtful policy";
  ASSERT_EQ(reports_.Count(), 1u);
  EXPECT_THAT(reports_.Lines()[0], HasSubstr(PolicyFile().string() + ": "));
  EXPECT_THAT(reports_.Lines()[0], HasSubstr(GetParam().says));
}

INSTANTIATE_TEST_SUITE_P(Trust, PolicyTrustTest, ::testing::ValuesIn(TrustCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace security_service::testing
