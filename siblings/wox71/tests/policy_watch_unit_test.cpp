// The watch's own word on what it can vouch for: a plain path, a missing file in a folder that is
// there, and the cases where every question must look at the file itself.
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "policy_files.h"
#include "policy_watch.h"

namespace security_service::testing {
namespace {

namespace fs = std::filesystem;

int RefuseFileWatches(int notify, const char* path, std::uint32_t mask) {
  if (std::string_view(path).starts_with("/proc/self/fd/")) {
    errno = ENOSPC;
    return -1;
  }
  return ::inotify_add_watch(notify, path, mask);
}

struct VouchCase {
  const char* name;
  std::function<fs::path(const fs::path& root)> lay;  // returns the path watched
  // Given to SetAddWatch before Arm; null in the cases that need no failing call.
  PolicyWatch::AddWatch add;
  // Kept apart from broken because a watch can be set up in full and still not vouch: both
  // linked-folder cases expect false for the two.
  bool vouches;
  bool broken;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// VouchCase; without it a failure would not print the case's name as its value.
void PrintTo(const VouchCase& item, std::ostream* out) { *out << item.name; }

const VouchCase VouchCases[] = {
    {"UnArchivo",
     [](const fs::path& root) {
       WriteInPlace(root / "policy.ini", "x");
       return root / "policy.ini";
     },
     nullptr, true, false},
    {"UnArchivoQueFalta", [](const fs::path& root) { return root / "policy.ini"; }, nullptr, true, false},
    {"UnEnlaceAlArchivo",
     [](const fs::path& root) {
       WriteInPlace(root / "otra.ini", "x");
       // The target is relative to the link's own folder, so policy.ini leads to root/otra.ini.
       // Replacing the link is still a change inside root.
       fs::create_symlink("otra.ini", root / "policy.ini");
       return root / "policy.ini";
     },
     nullptr, true, false},
    {"UnaCarpetaEnlazada",
     [](const fs::path& root) {
       fs::create_directories(root / "v1");
       WriteInPlace(root / "v1" / "policy.ini", "x");
       // The path runs through a link: pointing actual at another folder would make the path name
       // another file with no change inside v1, hence no vouching.
       fs::create_directory_symlink("v1", root / "actual");
       return root / "actual" / "policy.ini";
     },
     nullptr, false, false},
    {"UnaCarpetaEnlazadaMasArriba",
     [](const fs::path& root) {
       fs::create_directories(root / "v1" / "etc");
       WriteInPlace(root / "v1" / "etc" / "policy.ini", "x");
       // Here the direct parent, etc, is a real folder and the link sits one level higher, so
       // looking at the parent alone would miss it.
       fs::create_directory_symlink("v1", root / "actual");
       return root / "actual" / "etc" / "policy.ini";
     },
     nullptr, false, false},
    {"UnaCarpetaQueFalta", [](const fs::path& root) { return root / "no-esta" / "policy.ini"; }, nullptr, false, true},
    {"SinVigilanciaDelArchivo",
     [](const fs::path& root) {
       WriteInPlace(root / "policy.ini", "x");
       return root / "policy.ini";
     },
     RefuseFileWatches, false, true},
};

class WatchVouches : public ::testing::TestWithParam<VouchCase> {
 protected:
  // The replacement is set through a static function and would outlive the test, so it is taken
  // out after each case.
  void TearDown() override { PolicyWatch::SetAddWatch(nullptr); }
  ::testsupport::ScratchFolder folder_{"wox71"};
};

TEST_P(WatchVouches, OnlyWhereEveryChangeRaisesANotice) {
  const auto& c = GetParam();
  const fs::path watched = c.lay(folder_.Path());
  // Must come before Arm, which is where the watches are added.
  PolicyWatch::SetAddWatch(c.add);
  PolicyWatch watch;
  watch.Arm(watched.string());
  EXPECT_EQ(watch.Vouches(), c.vouches);
  EXPECT_EQ(watch.Broken(), c.broken);
  // Holds for the missing file and the missing folder too: both sides must then describe a file
  // that is not there.
  EXPECT_EQ(watch.Watched(), Identify(watched.string())) << "the watch is on the file the path names";
  EXPECT_FALSE(watch.Drain()) << "nothing changed since the watch was set up";
  // After Stop the answers no longer depend on the case: broken, not vouching and no file.
  watch.Stop();
  EXPECT_TRUE(watch.Broken());
  EXPECT_FALSE(watch.Vouches());
  EXPECT_FALSE(watch.Watched().exists);
}

// The case name becomes part of the test name, where GoogleTest takes letters, digits and
// underscores, and it must be unique within the table.
INSTANTIATE_TEST_SUITE_P(Paths, WatchVouches, ::testing::ValuesIn(VouchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the queue says: the file's own notices and its name's count, a neighbour's do not.
TEST(WatchDrain, TellsTheFilesChangesFromItsNeighbours) {
  ::testsupport::ScratchFolder folder{"wox71"};
  const fs::path file = folder.Path() / "policy.ini";
  WriteInPlace(file, "x");
  PolicyWatch watch;
  watch.Arm(file.string());
  WriteInPlace(folder.Path() / "vecino.ini", "y");
  EXPECT_FALSE(watch.Drain()) << "a neighbour's change";
  WriteInPlace(file, "z");
  EXPECT_TRUE(watch.Drain());
  EXPECT_FALSE(watch.Drain()) << "each notice is read once";
  // The name now leads to a different file from the one armed on; the watch must notice this and
  // go on vouching without another Arm.
  WriteByRename(file, "w");
  EXPECT_TRUE(watch.Drain());
  EXPECT_TRUE(watch.Vouches()) << "a rename over the file keeps the folder's watch";
  // The new name is a sibling in the same parent, so this is a plain rename within one file
  // system. The path armed on now leads nowhere.
  fs::rename(folder.Path(), folder.Path().string() + ".movida");
  EXPECT_TRUE(watch.Drain());
  EXPECT_TRUE(watch.Broken()) << "the folder moved away";
  EXPECT_FALSE(watch.Vouches());
  // Moved back so that folder.Path() names the folder again when the ScratchFolder is destroyed.
  fs::rename(folder.Path().string() + ".movida", folder.Path());
}

// Names that only look like the policy's, beside it or below it: written, their mode changed,
// renamed to another near miss and removed, and still no change of the policy.
struct NearMiss {
  const char* name;
  const char* file;  // beside the policy, policy.ini
};

class WatchNearMiss : public ::testing::TestWithParam<NearMiss> {};

TEST_P(WatchNearMiss, AnotherFileOfTheFolderIsNoChange) {
  ::testsupport::ScratchFolder folder{"wox71"};
  const fs::path file = folder.Path() / "policy.ini";
  WriteInPlace(file, "x");
  PolicyWatch watch;
  watch.Arm(file.string());
  const fs::path other = folder.Path() / GetParam().file;
  // Matters for otra/policy.ini, whose folder is made after Arm and so is itself a change in the
  // watched folder; for the other names the parent exists and nothing happens.
  fs::create_directories(other.parent_path());
  WriteInPlace(other, "[Usuario:JPEREZ]\n");
  ::chmod(other.c_str(), 0600);
  // The added letter keeps the name a near miss: policy.in becomes policy.inx, never policy.ini.
  fs::rename(other, other.string() + "x");
  fs::remove(other.string() + "x");
  // One Drain after all the steps: a single notice wrongly taken for the policy's would turn it
  // true.
  EXPECT_FALSE(watch.Drain()) << GetParam().file;
  EXPECT_TRUE(watch.Vouches());
}

INSTANTIATE_TEST_SUITE_P(Names, WatchNearMiss,
                         ::testing::Values(NearMiss{"ItsTemporary", "policy.ini.tmp-1-2e"},
                                           NearMiss{"AShorterName", "policy.in"},
                                           NearMiss{"ALongerName", "policy.inis"},
                                           NearMiss{"APrefix", "xpolicy.ini"},
                                           NearMiss{"OtherLetterCase", "POLICY.INI"},
                                           NearMiss{"AnEditorsCopy", "policy.ini~"},
                                           NearMiss{"TheSameNameInAFolderBelow", "otra/policy.ini"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace security_service::testing
