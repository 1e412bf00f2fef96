// A question asked as soon as a change of the policy has returned gets the new answer, however the
// path was changed: in place, by rename, through a re-pointed folder link, a replaced grandparent,
// a mount, a lost or failed watch. No test waits for the watch to notice anything.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/inotify.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "policy_files.h"
#include "policy_watch.h"
#include "suite/data.h"
#include "suite/lifecycle.h"
#include "suite/security.h"

namespace security_service::testing {
namespace {

namespace fs = std::filesystem;

// Two policies of one size, so that a rewrite in place may leave the same size and times: KOPRE
// is withdrawn from JPEREZ, KOPRX given instead, and the switch of KOPRE changes.
const std::string Before = "[Usuario:JPEREZ]\nGrupo=EVAL\nAplicacion=RRHH\nProcedimientos=KOPRE\n"
                           "[Procedimiento:KOPRE]\nControles=1\n";
const std::string After = "[Usuario:JPEREZ]\nGrupo=EVAL\nAplicacion=RRHH\nProcedimientos=KOPRX\n"
                          "[Procedimiento:KOPRE]\nControles=2\n";

enum class Expect { After, Refused };

struct Layout {
  fs::path policy;    // what the settings name
  fs::path settings;
};

struct ChangeCase {
  const char* name;
  // Lays out the folders under `root` with the policy Before; returns the path the settings name.
  std::function<fs::path(const fs::path& root)> lay;
  // Changes what that path leads to into After (or away).
  std::function<void(const fs::path& root)> change;
  Expect expect;
  bool needsMount = false;
};

void Folder(const fs::path& path) { fs::create_directories(path); }

// `ln -sfn target link`: a new link renamed over the old one, as deployments swap a release.
void Repoint(const fs::path& link, const fs::path& target) {
  const fs::path fresh = link.string() + ".nuevo";
  fs::create_directory_symlink(target, fresh);
  fs::rename(fresh, link);
}

fs::path Plain(const fs::path& root) {
  WriteInPlace(root / "policy.ini", Before);
  return root / "policy.ini";
}

fs::path Release(const fs::path& root) {
  Folder(root / "v1");
  Folder(root / "v2");
  WriteInPlace(root / "v1" / "policy.ini", Before);
  WriteInPlace(root / "v2" / "policy.ini", After);
  fs::create_directory_symlink("v1", root / "actual");
  return root / "actual" / "policy.ini";
}

fs::path DeepRelease(const fs::path& root) {
  for (const char* version : {"v1", "v2"}) Folder(root / version / "etc" / "evaluacion");
  WriteInPlace(root / "v1" / "etc" / "evaluacion" / "policy.ini", Before);
  WriteInPlace(root / "v2" / "etc" / "evaluacion" / "policy.ini", After);
  fs::create_directory_symlink("v1", root / "actual");
  return root / "actual" / "etc" / "evaluacion" / "policy.ini";
}

fs::path Nested(const fs::path& root) {
  Folder(root / "abuelo" / "padre");
  WriteInPlace(root / "abuelo" / "padre" / "policy.ini", Before);
  return root / "abuelo" / "padre" / "policy.ini";
}

void Mount(const char* source, const fs::path& target, const char* type, unsigned long flags) {
  if (::mount(source, target.c_str(), type, flags, nullptr) != 0) {
    FAIL() << "mount over " << target << ": " << std::strerror(errno);
  }
}

const ChangeCase Cases[] = {
    {"EnSuSitio", Plain, [](const fs::path& root) { WriteInPlace(root / "policy.ini", After); }, Expect::After},
    {"PorRenombre", Plain, [](const fs::path& root) { WriteByRename(root / "policy.ini", After); }, Expect::After},
    {"Vaciada", Plain, [](const fs::path& root) { WriteInPlace(root / "policy.ini", ""); }, Expect::Refused},
    {"Truncada", Plain, [](const fs::path& root) { fs::resize_file(root / "policy.ini", 0); }, Expect::Refused},
    {"Borrada", Plain, [](const fs::path& root) { Remove(root / "policy.ini"); }, Expect::Refused},
    {"CarpetaEnlazadaReapuntada", Release, [](const fs::path& root) { Repoint(root / "actual", "v2"); }, Expect::After},
    {"RutaPorUnEnlaceReapuntado", DeepRelease, [](const fs::path& root) { Repoint(root / "actual", "v2"); },
     Expect::After},
    {"EscritoEnSuSitioTrasElEnlace", Release,
     [](const fs::path& root) { WriteInPlace(root / "v1" / "policy.ini", After); }, Expect::After},
    {"AbueloReemplazado", Nested,
     [](const fs::path& root) {
       Folder(root / "nuevo" / "padre");
       WriteInPlace(root / "nuevo" / "padre" / "policy.ini", After);
       fs::rename(root / "abuelo", root / "viejo");
       fs::rename(root / "nuevo", root / "abuelo");
     },
     Expect::After},
    {"ArchivoMontadoEncima", Plain,
     [](const fs::path& root) {
       WriteInPlace(root / "otra.ini", After);
       Mount((root / "otra.ini").c_str(), root / "policy.ini", nullptr, MS_BIND);
     },
     Expect::After, true},
    {"TmpfsSobreLaCarpeta", Nested,
     [](const fs::path& root) {
       Mount("tmpfs", root / "abuelo" / "padre", "tmpfs", 0);
       WriteInPlace(root / "abuelo" / "padre" / "policy.ini", After);
     },
     Expect::After, true},
    {"TmpfsVacioSobreLaCarpeta", Nested, [](const fs::path& root) { Mount("tmpfs", root / "abuelo", "tmpfs", 0); },
     Expect::Refused, true},
};

void PrintTo(const ChangeCase& change, std::ostream* out) { *out << change.name; }

class PolicyPathChangeTest : public ::testing::TestWithParam<ChangeCase> {
 protected:
  void TearDown() override { WOX71::KILL(); }

  void StartOn(const fs::path& policy) {
    const fs::path settingsFile = folder_.Path() / "settings.ini";
    WriteInPlace(settingsFile, "[Seguridad]\nPolitica=" + policy.string() + "\n");
    ASSERT_TRUE(settings_.Init(settingsFile.string()));
    GLO::USUARIO.Set(rt::CString<31>("JPEREZ"));
    WOX71::INIT(&reports_.Errors(), &settings_);
  }

  void Run(const ChangeCase& change) {
    const fs::path root = folder_.Path() / "raiz";
    Folder(root);
    StartOn(change.lay(root));
    ASSERT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 1) << "the policy before the change";
    ASSERT_EQ(WOX71::LEERSPR("RRHH", "KOPRE"), "1");
    // Asked at once, twice, so that no question is let through because another one came first.
    for (int i = 0; i < 3; ++i) WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE");

    change.change(root);
    if (::testing::Test::HasFatalFailure()) return;
    SCOPED_TRACE(std::string("after the change ") + change.name);
    if (change.expect == Expect::After) {
      EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0) << "a withdrawn right is honoured";
      EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRX"), 1);
      EXPECT_EQ(WOX71::LEERSPR("RRHH", "KOPRE"), "2");
    } else {
      EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0) << "a withdrawn right is honoured";
      EXPECT_EQ(WOX71::LEERSPR("RRHH", "KOPRE"), "");
      EXPECT_TRUE(WOX::GRUPO.Get().Blank());
    }
  }

  ::testsupport::ScratchFolder folder_{"wox71"};
  ReportLog reports_;
  INIClass settings_;
};

TEST_P(PolicyPathChangeTest, TheFirstQuestionAfterTheChangeHasTheNewAnswer) {
  const ChangeCase& change = GetParam();
  if (!change.needsMount) return Run(change);
  // Mounts go into a namespace of one thread of its own, which ends with the thread; the service
  // is asked on that thread, where its mounts are seen.
  std::string skipped;
  std::thread mounting([&] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      skipped = std::string("no mount namespace here: ") + std::strerror(errno);
      return;
    }
    Run(change);
  });
  mounting.join();
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

INSTANTIATE_TEST_SUITE_P(Changes, PolicyPathChangeTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Questions straight after each write, in a loop: every answer is that of the last write.
using Writer = void (*)(const fs::path&, const std::string&);

std::string Versioned(int version) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%05d", version);
  return "[Usuario:JPEREZ]\nGrupo=EVAL\nAplicacion=RRHH\nProcedimientos=" + std::string(version % 2 == 0 ? "KOPRE" : "KOPRX") +
         "\n[Procedimiento:KOPRE]\nControles=" + digits + "\n";
}

class PolicyRaceTest : public ServiceTest, public ::testing::WithParamInterface<std::pair<const char*, Writer>> {};

TEST_P(PolicyRaceTest, EachQuestionAfterAWriteHasItsAnswer) {
  Start(Versioned(0));
  int stale = 0;
  std::string first;
  for (int version = 1; version <= 2000; ++version) {
    GetParam().second(PolicyFile(), Versioned(version));
    const int allowed = WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE");
    const std::string controls = WOX71::LEERSPR("RRHH", "KOPRE");
    if (allowed != (version % 2 == 0 ? 1 : 0) || controls != Versioned(version).substr(Versioned(version).size() - 6, 5)) {
      if (stale++ == 0) first = "version " + std::to_string(version) + " answered " + std::to_string(allowed) + "/" + controls;
    }
  }
  EXPECT_EQ(stale, 0) << "stale answers of 2000, the first: " << first;
  EXPECT_EQ(reports_.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Writers, PolicyRaceTest,
                         ::testing::Values(std::pair<const char*, Writer>{"EnSuSitio", WriteInPlace},
                                           std::pair<const char*, Writer>{"PorRenombre", WriteByRename}),
                         [](const auto& info) { return std::string(info.param.first); });

// A writer on one thread, askers on others: once a write has returned, no asker gets an older
// policy, and no asker sees the policies go backwards. The writes are renames, whole at once: a
// write in place passes through an empty file, which an asker at that moment rightly sees.
TEST_F(ServiceTest, NoQuestionGetsAPolicyOlderThanTheLastWriteReturned) {
  Start(Versioned(0));
  std::atomic<int> written{0};
  std::atomic<bool> stop{false};
  std::atomic<int> stale{0};
  std::atomic<int> backwards{0};
  std::vector<std::thread> askers;
  for (int i = 0; i < 3; ++i) {
    askers.emplace_back([&] {
      int last = 0;
      while (!stop.load()) {
        const int before = written.load();
        const int seen = std::stoi("0" + WOX71::LEERSPR("RRHH", "KOPRE"));
        if (seen < before) ++stale;
        if (seen < last) ++backwards;
        last = seen;
      }
    });
  }
  for (int version = 1; version <= 1500; ++version) {
    WriteByRename(PolicyFile(), Versioned(version));
    written.store(version);
  }
  stop = true;
  for (auto& asker : askers) asker.join();
  EXPECT_EQ(stale.load(), 0) << "answers from a policy older than a write that had returned";
  EXPECT_EQ(backwards.load(), 0);
  EXPECT_EQ(WOX71::LEERSPR("RRHH", "KOPRE"), "01500");
}

// Notices lost to an overflowing queue: the overflow itself means the file may have changed. The
// queue is filled with notices about a neighbour, so that only the overflow tells.
TEST_F(ServiceTest, AnOverflowedWatchLooksAtTheFile) {
  int queued = 16384;
  if (std::ifstream limit("/proc/sys/fs/inotify/max_queued_events"); limit) limit >> queued;
  if (queued > (1 << 18)) GTEST_SKIP() << "the notice queue holds " << queued << " notices";
  Start(Before);
  ASSERT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 1);
  // Each write of the neighbour leaves at least two notices on the folder; the policy's are lost.
  const fs::path neighbour = folder_.Path() / "vecino.ini";
  for (int i = 0; i < queued; ++i) WriteInPlace(neighbour, "x");
  WriteInPlace(PolicyFile(), After);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0) << "a withdrawn right is honoured";
  EXPECT_EQ(WOX71::LEERSPR("RRHH", "KOPRE"), "2");
  // And the watch set up again vouches for what follows.
  WriteInPlace(PolicyFile(), Before);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 1);
}

// A watch that cannot be added, as on a system at its watch limit: every question looks at the
// file. Writes come through a hard link in another folder, which only the file's own watch sees.
struct FailingWatch {
  const char* name;
  PolicyWatch::AddWatch add;
};

int RefuseFileWatch(int notify, const char* path, std::uint32_t mask) {
  if (std::string_view(path).starts_with("/proc/self/fd/")) {
    errno = ENOSPC;
    return -1;
  }
  return ::inotify_add_watch(notify, path, mask);
}

int RefuseEveryWatch(int, const char*, std::uint32_t) {
  errno = ENOSPC;
  return -1;
}

void PrintTo(const FailingWatch& watch, std::ostream* out) { *out << watch.name; }

class FailedWatchTest : public ServiceTest, public ::testing::WithParamInterface<FailingWatch> {
 protected:
  void TearDown() override {
    ServiceTest::TearDown();
    PolicyWatch::SetAddWatch(nullptr);
  }
};

TEST_P(FailedWatchTest, EveryQuestionLooksAtTheFile) {
  ::testsupport::ScratchFolder elsewhere{"wox71"};
  const auto other = elsewhere.Path() / "otra.ini";
  WriteInPlace(other, Before);
  fs::create_hard_link(other, PolicyFile());
  WriteInPlace(SettingsFile(), "[Seguridad]\nPolitica=policy.ini\n");
  PolicyWatch::SetAddWatch(GetParam().add);
  StartAgain();
  ASSERT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 1);

  WriteInPlace(other, After);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0) << "a withdrawn right is honoured";
  EXPECT_EQ(WOX71::LEERSPR("RRHH", "KOPRE"), "2");
  WriteInPlace(other, Before);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 1);
  EXPECT_EQ(reports_.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Watches, FailedWatchTest,
                         ::testing::Values(FailingWatch{"ElDelArchivo", RefuseFileWatch},
                                           FailingWatch{"Todos", RefuseEveryWatch}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace security_service::testing
