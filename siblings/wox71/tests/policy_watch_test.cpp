// The watch counts a change of the policy file and of nothing else in its folder: another file
// whose name only looks like the policy's is no change of the policy.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <algorithm>
#include <set>
#include <vector>
#include <string>

#include "policy_watch.h"
#include "testsupport/files.h"
#include "testsupport/scratch.h"
#include "testsupport/wait.h"

namespace wox71::testing {
namespace {

namespace fs = std::filesystem;

// The inotify descriptors the process holds.
std::set<int> NoticeDescriptors() {
  std::set<int> found;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(entry.path(), error).string() == "anon_inode:inotify") found.insert(std::stoi(entry.path().filename()));
  }
  return found;
}

// A watch on politica.ini, with a way to know that its thread has taken every notice queued so
// far: once the queue is empty the thread has read it, and Stop waits until it has counted it.
class PolicyWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::testsupport::WriteFile(Policy(), "[Ayuda]\n");
    const auto before = NoticeDescriptors();
    ASSERT_TRUE(watch_.Start(Policy().string()));
    for (int fd : NoticeDescriptors()) {
      if (before.count(fd) == 0) notices_ = fd;
    }
    ASSERT_GE(notices_, 0) << "the watch holds no inotify descriptor";
    ASSERT_TRUE(watch_.Watching());
  }
  fs::path Policy() const { return folder_.Path() / "politica.ini"; }
  // Makes the change, waits until the watch has read every notice of it, and gives what the
  // watch counted.
  std::uint64_t CountedAfter(const std::function<void()>& change) {
    change();
    EXPECT_TRUE(::testsupport::Eventually(
        [&] {
          int queued = -1;
          return ::ioctl(notices_, FIONREAD, &queued) == 0 && queued == 0;
        },
        "the watch to read its notices"));
    watch_.Stop();
    return watch_.Changes();
  }

  ::testsupport::ScratchFolder folder_{"vigilancia"};
  PolicyWatch watch_;
  int notices_ = -1;
};

struct NearMiss {
  const char* name;
  const char* file;  // beside the policy, politica.ini
};

class PolicyWatchNearMiss : public PolicyWatchTest, public ::testing::WithParamInterface<NearMiss> {};

// Written, its mode changed, renamed to another near miss and removed: no change of the policy.
TEST_P(PolicyWatchNearMiss, AnotherFileOfTheFolderIsNoChange) {
  const fs::path other = folder_.Path() / GetParam().file;
  const auto counted = CountedAfter([&] {
    fs::create_directories(other.parent_path());
    ::testsupport::WriteFile(other, "[Usuario:JPEREZ]\n");
    ::chmod(other.c_str(), 0600);
    fs::rename(other, other.string() + "x");
    fs::remove(other.string() + "x");
  });
  EXPECT_EQ(counted, 0u) << GetParam().file;
}

INSTANTIATE_TEST_SUITE_P(Names, PolicyWatchNearMiss,
                         ::testing::Values(NearMiss{"ItsTemporary", "politica.ini.tmp-1-2e"},
                                           NearMiss{"AShorterName", "politica.in"},
                                           NearMiss{"ALongerName", "politica.inis"},
                                           NearMiss{"APrefix", "xpolitica.ini"},
                                           NearMiss{"OtherLetterCase", "POLITICA.INI"},
                                           NearMiss{"AnEditorsCopy", "politica.ini~"},
                                           NearMiss{"TheSameNameInAFolderBelow", "otra/politica.ini"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The policy's own name written over, or renamed over, counts.
TEST_F(PolicyWatchTest, TheFileItselfWrittenIsAChange) {
  EXPECT_GE(CountedAfter([&] { ::testsupport::WriteFile(Policy(), "[Grupo:EVAL]\n"); }), 1u);
}

TEST_F(PolicyWatchTest, AFileRenamedOverItIsAChange) {
  EXPECT_GE(CountedAfter([&] {
              const fs::path fresh = folder_.Path() / "politica.ini.nueva";
              ::testsupport::WriteFile(fresh, "[Grupo:ADM]\n");
              fs::rename(fresh, Policy());
            }),
            1u);
}

// A write through another name of the same file (a hard link) reaches the file's own watch.
TEST_F(PolicyWatchTest, AWriteThroughAHardLinkIsAChange) {
  const fs::path other = folder_.Path() / "otro-nombre";
  fs::create_hard_link(Policy(), other);
  EXPECT_GE(CountedAfter([&] { ::testsupport::WriteFile(other, "[Grupo:EVAL]\n"); }), 1u);
}

// The folder itself moved away: the name now leads elsewhere, so the watch says it no longer
// watches, and that counts as a change.
TEST(PolicyWatchFolder, AFolderMovedAwayEndsTheWatchAndCounts) {
  ::testsupport::ScratchFolder folder{"vigilancia"};
  const fs::path inner = folder.Path() / "seguridad";
  fs::create_directory(inner);
  ::testsupport::WriteFile(inner / "politica.ini", "[Ayuda]\n");
  PolicyWatch watch;
  ASSERT_TRUE(watch.Start((inner / "politica.ini").string()));
  ASSERT_TRUE(watch.Watching());
  fs::rename(inner, folder.Path() / "otra");
  EXPECT_TRUE(::testsupport::Eventually([&] { return !watch.Watching(); }, "the watch to see its folder go"));
  // Stopped, the watch has counted all it read.
  watch.Stop();
  EXPECT_GE(watch.Changes(), 1u);
}

// Every descriptor the process holds, by number.
std::vector<std::string> Descriptors() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Started again it holds one watch, not two; stopped it holds nothing and says so; a watch that
// cannot be set up holds nothing either.
TEST(PolicyWatchLife, StartAgainStopAndAFolderThatIsNotThere) {
  ::testsupport::ScratchFolder folder{"vigilancia"};
  const auto policy = (folder.Path() / "politica.ini").string();
  ::testsupport::WriteFile(policy, "[Ayuda]\n");
  const auto before = Descriptors();
  const auto noticesBefore = NoticeDescriptors().size();
  PolicyWatch watch;
  ASSERT_TRUE(watch.Start(policy));
  ASSERT_TRUE(watch.Start(policy));
  EXPECT_TRUE(watch.Watching());
  EXPECT_EQ(NoticeDescriptors().size(), noticesBefore + 1);
  watch.Stop();
  EXPECT_FALSE(watch.Watching());
  EXPECT_EQ(Descriptors(), before);
  // Stopped again, it closes nothing: not the descriptor that now has the number its watch had,
  // nor standard input.
  const bool input = ::fcntl(0, F_GETFD) >= 0;
  const int reused = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reused, 0);
  watch.Stop();
  EXPECT_GE(::fcntl(reused, F_GETFD), 0) << "a second Stop closed descriptor " << reused;
  if (input) {
    EXPECT_GE(::fcntl(0, F_GETFD), 0) << "a second Stop closed standard input";
  }
  ::close(reused);
  EXPECT_FALSE(watch.Start((folder.Path() / "falta" / "politica.ini").string()));
  EXPECT_FALSE(watch.Watching());
  EXPECT_EQ(Descriptors(), before);
  // Stopped, it follows nothing.
  watch.Follow();
  EXPECT_EQ(Descriptors(), before);
}

}  // namespace
}  // namespace wox71::testing
