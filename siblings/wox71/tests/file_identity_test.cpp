// The file identity that tells the service when to read the policy again.
#include <gtest/gtest.h>

#include "file_identity.h"
#include "policy_files.h"

namespace security_service::testing {
namespace {

TEST(FileIdentityTest, TellsFilesAndTheirStatesApart) {
  ::testsupport::ScratchFolder folder{"wox71"};
  const auto file = folder.Path() / "a.ini";
  EXPECT_FALSE(Identify(file.string()).exists);

  WriteInPlace(file, "[A]\nB=1\n");
  const FileIdentity first = Identify(file.string());
  EXPECT_TRUE(first.exists);
  EXPECT_TRUE(first.regular);
  EXPECT_EQ(Identify(file.string()), first) << "a file that stands still keeps its identity";

  WriteByRename(file, "[A]\nB=2\n");
  EXPECT_NE(Identify(file.string()).inode, first.inode);
  EXPECT_FALSE(Identify(folder.Path().string()).regular);
}

// Two writes within one tick of a coarse clock leave the same times behind: until the times are
// well past, only the content can tell.
TEST(FileIdentityTest, ARecentFileMayStillChangeUnseen) {
  ::testsupport::ScratchFolder folder{"wox71"};
  const auto file = folder.Path() / "a.ini";
  WriteInPlace(file, "x");
  EXPECT_TRUE(MayChangeUnseen(Identify(file.string())));

  FileIdentity settled = Identify(file.string());
  settled.modified = settled.changed - 10'000'000'000;
  EXPECT_TRUE(MayChangeUnseen(settled)) << "the change time is still new";
  settled.changed = settled.modified;
  EXPECT_FALSE(MayChangeUnseen(settled));
  EXPECT_FALSE(MayChangeUnseen(FileIdentity{}));
}

}  // namespace
}  // namespace security_service::testing
