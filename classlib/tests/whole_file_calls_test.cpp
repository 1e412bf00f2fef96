// The atomic replacement's steps in their order, seen through the calls the class library makes:
// this test program's own fsync and rename stand before the C library's, record what the
// replacement asks of them while a test listens, and pass every call on.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "classlib/whole_file.h"
#include "testsupport/files.h"
#include "testsupport/scratch.h"

namespace {

namespace fs = std::filesystem;

// What the calls of the thread that listens did, as text: "fsync archivo <name> <size>",
// "fsync carpeta <name>", "rename <from> <to>", names relative to the test's folder.
struct Calls {
  std::mutex mutex;
  bool listening = false;
  std::thread::id listener;
  fs::path folder;
  std::vector<std::string> seen;

  bool Listens() {
    std::lock_guard lock(mutex);
    return listening && std::this_thread::get_id() == listener;
  }
  std::string Shown(const fs::path& path) {
    std::error_code error;
    const auto relative = fs::relative(path, folder, error);
    return error || relative.empty() ? path.string() : relative.string();
  }
  void Add(std::string call) {
    std::lock_guard lock(mutex);
    seen.push_back(std::move(call));
  }
};

Calls& Recorded() {
  static Calls calls;
  return calls;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

fs::path PathOf(int fd) {
  std::error_code error;
  const auto path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  return error ? fs::path("?") : path;
}

}  // namespace

extern "C" int fsync(int fd) {
  static const auto next = Next<int (*)(int)>("fsync");
  if (Recorded().Listens()) {
    struct stat info {};
    ::fstat(fd, &info);
    const std::string shown = Recorded().Shown(PathOf(fd));
    Recorded().Add(S_ISDIR(info.st_mode) ? "fsync carpeta " + shown
                                         : "fsync archivo " + shown + " " + std::to_string(info.st_size));
  }
  return next(fd);
}

extern "C" int rename(const char* from, const char* to) {
  static const auto next = Next<int (*)(const char*, const char*)>("rename");
  if (Recorded().Listens()) Recorded().Add("rename " + Recorded().Shown(from) + " " + Recorded().Shown(to));
  return next(from, to);
}

namespace {

class WholeFileCalls : public testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard lock(Recorded().mutex);
    Recorded().folder = fs::canonical(folder_);
    Recorded().seen.clear();
    Recorded().listener = std::this_thread::get_id();
    Recorded().listening = true;
  }
  void TearDown() override {
    std::lock_guard lock(Recorded().mutex);
    Recorded().listening = false;
  }
  std::vector<std::string> Seen() {
    std::lock_guard lock(Recorded().mutex);
    return Recorded().seen;
  }

  testsupport::ScratchFolder scratch_{"pasos"};
  const fs::path folder_ = fs::canonical(scratch_.Path());
};

// The temporary file holds the whole content when it is synced, the rename follows, and the
// folder that holds the new name is synced last, with or without an original.
TEST_F(WholeFileCalls, WriteSyncRenameAndSyncTheFolderInThatOrder) {
  const std::string target = (folder_ / "indice.txt").string();
  for (const std::string content : {"primero\n", "el segundo, mas largo\n"}) {
    Recorded().seen.clear();
    ASSERT_EQ(wholefile::Replace(target, content, 0600), std::nullopt);
    EXPECT_EQ(testsupport::ReadFile(target), content);
    const auto seen = Seen();
    ASSERT_EQ(seen.size(), 3u) << testing::PrintToString(seen);
    // The temporary's name is "indice.txt.tmp-<pid>-<random>".
    const std::string prefix = "indice.txt.tmp-" + std::to_string(::getpid()) + "-";
    const auto space = seen[0].rfind(' ');
    const std::string temporary = seen[0].substr(std::string("fsync archivo ").size(),
                                                 space - std::string("fsync archivo ").size());
    EXPECT_EQ(temporary.rfind(prefix, 0), 0u) << seen[0];
    EXPECT_EQ(seen, (std::vector<std::string>{"fsync archivo " + temporary + " " + std::to_string(content.size()),
                                              "rename " + temporary + " indice.txt", "fsync carpeta ."}));
  }
}

// The replacement of a file that the caller holds locked takes the same steps.
TEST_F(WholeFileCalls, TheLockedReplacementTakesTheSameSteps) {
  const std::string target = (folder_ / "usuarios.txt").string();
  std::string failure;
  auto lock = wholefile::Lock::Take(target, 0600, failure);
  ASSERT_TRUE(lock) << failure;
  Recorded().seen.clear();
  ASSERT_EQ(wholefile::Replace(target, "ana\n", lock->Info()), std::nullopt);
  const auto seen = Seen();
  ASSERT_EQ(seen.size(), 3u) << testing::PrintToString(seen);
  EXPECT_EQ(seen[0].rfind("fsync archivo usuarios.txt.tmp-", 0), 0u) << seen[0];
  EXPECT_EQ(seen[0].substr(seen[0].rfind(' ')), " 4");
  EXPECT_EQ(seen[1].rfind("rename usuarios.txt.tmp-", 0), 0u) << seen[1];
  EXPECT_EQ(seen[1].substr(seen[1].rfind(' ')), " usuarios.txt");
  EXPECT_EQ(seen[2], "fsync carpeta .");
}

// A failed rename leaves no temporary file and no sync of the folder.
TEST_F(WholeFileCalls, AFailedRenameStopsBeforeTheFolderSync) {
  const fs::path target = folder_ / "carpeta-llena";
  fs::create_directory(target);
  fs::create_directory(target / "dentro");
  // A folder at the target is refused before any step; a folder that appears after the check is
  // found by the rename itself, which cannot put a file over a folder.
  struct stat original {};
  original.st_mode = S_IFREG | 0600;
  original.st_uid = ::getuid();
  original.st_gid = ::getgid();
  EXPECT_NE(wholefile::Replace(target.string(), "x", original), std::nullopt);
  const auto seen = Seen();
  ASSERT_EQ(seen.size(), 2u) << testing::PrintToString(seen);
  EXPECT_EQ(seen[1].rfind("rename carpeta-llena.tmp-", 0), 0u) << seen[1];
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder_)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"carpeta-llena"});
}

}  // namespace
