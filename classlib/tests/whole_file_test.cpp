// The bounded read and the atomic replacement that every reader and writer of a file uses.
#include "classlib/whole_file.h"
#include "testsupport/files.h"
#include "testsupport/scratch.h"
#include "testsupport/wait.h"

#include <fcntl.h>

#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Status = wholefile::Reading::Status;

class WholeFile : public testing::Test {
 protected:
  std::string At(const std::string& name) const { return (folder_ / name).string(); }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string Content(const std::string& path) { return testsupport::ReadFile(path); }
  static std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  }
  // The file "indice.txt" as it stood, and the number of a writer that has ended: a process that
  // ran and was reaped.
  std::string OldIndexAndADeadWriter(pid_t& dead) const {
    const auto path = At("indice.txt");
    std::ofstream(path) << "viejo\n";
    dead = ::fork();
    if (dead == 0) ::_exit(0);
    EXPECT_GT(dead, 0);
    EXPECT_EQ(::waitpid(dead, nullptr, 0), dead);
    return path;
  }

  testsupport::ScratchFolder scratch_{"archivo-entero"};
  // Must stay below scratch_: members are initialised in declaration order, and this one asks
  // scratch_ for its path.
  const fs::path folder_ = scratch_.Path();
};

// One object to put at the path and the outcome that Read must report for it with the given limit.
struct RefusalCase {
  const char* name;
  const char* make;  // what stands at the path
  std::size_t limit;
  Status status;
  const char* reason;
};

class WholeFileRefuses : public WholeFile, public testing::WithParamInterface<RefusalCase> {};

TEST_P(WholeFileRefuses, WhatIsNotARegularFileWithinTheBoundAtOnce) {
  const auto& c = GetParam();
  std::string path = At("objeto");
  const std::string make = c.make;
  if (make == "fifo") {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  } else if (make == "folder") {
    fs::create_directory(path);
  } else if (make == "device") {
    path = "/dev/zero";
  } else if (make == "socket") {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path = At("s");
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  } else if (make == "large") {
    std::ofstream(path) << std::string(101, 'x');
  } else if (make == "exact") {
    std::ofstream(path) << std::string(100, 'x');
  }
  // A read that blocks (on a FIFO without a writer) fails here instead of holding the test: a
  // writer that comes and goes releases it.
  wholefile::Reading reading;
  EXPECT_TRUE(testsupport::FinishesWithin([&] { reading = wholefile::Read(path, c.limit); }, "the read of " + path,
                                          std::chrono::seconds(5), [&] {
                                            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                                            if (writer >= 0) ::close(writer);
                                          }));
  EXPECT_EQ(reading.status, c.status) << c.name;
  EXPECT_EQ(reading.reason, c.reason) << c.name;
  EXPECT_EQ(reading.content, c.status == Status::Read ? std::string(100, 'x') : std::string()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WholeFileRefuses,
    testing::Values(RefusalCase{"Fifo", "fifo", 100, Status::Refused, "es una tuberia"},
                    RefusalCase{"Folder", "folder", 100, Status::Refused, "es una carpeta"},
                    RefusalCase{"Device", "device", 1u << 20, Status::Refused, "es un dispositivo"},
                    RefusalCase{"Socket", "socket", 100, Status::Refused, "es un socket"},
                    RefusalCase{"OneByteOverTheBound", "large", 100, Status::Refused, "ocupa mas de 100 bytes"},
                    RefusalCase{"ExactlyTheBound", "exact", 100, Status::Read, ""},
                    RefusalCase{"Missing", "nothing", 100, Status::Missing, "no existe"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file under /proc says it holds nothing and holds more: the bound holds against what is read,
// to the byte, whatever the size said.
TEST(WholeFileGrowing, TheBoundHoldsAgainstWhatIsReadNotTheSizeReported) {
  const std::string path = "/proc/self/cmdline";
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  ASSERT_EQ(info.st_size, 0) << "the size reported is within any bound";
  const auto whole = wholefile::Read(path, 1u << 20);
  ASSERT_EQ(whole.status, Status::Read) << whole.reason;
  const std::size_t size = whole.content.size();
  ASSERT_GT(size, 1u);
  const auto exact = wholefile::Read(path, size);
  EXPECT_EQ(exact.status, Status::Read) << exact.reason;
  EXPECT_EQ(exact.content, whole.content);
  const auto over = wholefile::Read(path, size - 1);
  EXPECT_EQ(over.status, Status::Refused);
  EXPECT_EQ(over.reason, "ocupa mas de " + std::to_string(size - 1) + " bytes");
  EXPECT_EQ(over.content, "");
}

// More than one read's worth (64 KiB) under /proc: the bound counts every part read, not the last.
TEST(WholeFileGrowing, TheBoundCountsEveryPartRead) {
  // The process's maps, made long by many separate mappings of its own.
  std::vector<void*> maps;
  const long page = ::sysconf(_SC_PAGESIZE);
  for (int i = 0; i < 2000; ++i) {
    void* map = ::mmap(nullptr, static_cast<std::size_t>(page) * 2, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    ::mprotect(static_cast<char*>(map) + page, static_cast<std::size_t>(page), PROT_NONE);
    maps.push_back(map);
  }
  const auto whole = wholefile::Read("/proc/self/maps", 16u << 20);
  ASSERT_EQ(whole.status, Status::Read) << whole.reason;
  ASSERT_GT(whole.content.size(), 3u * 65536u) << "the maps are too short to need several reads";
  // A bound between the first part and the whole.
  const auto over = wholefile::Read("/proc/self/maps", 65536u + 10u);
  EXPECT_EQ(over.status, Status::Refused);
  EXPECT_EQ(over.reason, "ocupa mas de 65546 bytes");
  for (void* map : maps) ::munmap(map, static_cast<std::size_t>(page) * 2);
}

// 16 * 1024 * 1024 divides evenly and is said as 16 MiB; one byte over 1 MiB does not, so it is
// said in bytes as 1048577.
TEST(WholeFileReasons, SayTheSizeInMebibytesWhenWhole) {
  EXPECT_EQ(wholefile::TooLarge(16u * 1024u * 1024u), "ocupa mas de 16 MiB");
  EXPECT_EQ(wholefile::TooLarge(1024u * 1024u + 1u), "ocupa mas de 1048577 bytes");
}

TEST_F(WholeFile, ReadGivesTheOwnerAndModeOfWhatItRead) {
  const auto path = At("datos");
  std::ofstream(path) << "uno\ndos\n";
  // Read and write for the owner plus read for the group make 0640, the value expected below.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const auto reading = wholefile::Read(path, 100);
  ASSERT_EQ(reading.status, Status::Read);
  EXPECT_EQ(reading.content, "uno\ndos\n");
  EXPECT_EQ(reading.info.st_uid, ::getuid());
  EXPECT_EQ(reading.info.st_mode & 0777, 0640u);
  // Two lines of three letters and a newline each: 4 + 4 = 8 bytes.
  EXPECT_EQ(reading.info.st_size, 8);
}

// originalMode counts only when original is true; newMode is what the caller asks for, and
// expected is what the file must end up with.
struct ModeCase {
  const char* name;
  bool original;
  mode_t originalMode;
  mode_t newMode;
  mode_t expected;
};

class WholeFileReplace : public WholeFile, public testing::WithParamInterface<ModeCase> {};

TEST_P(WholeFileReplace, KeepsTheOriginalsPermissionsOrGivesTheNewFileItsOwn) {
  const auto& c = GetParam();
  const auto path = At("indice.txt");
  // The mode is set with chmod because the mode of a file made by a stream depends on the umask.
  if (c.original) {
    std::ofstream(path) << "viejo\n";
    ::chmod(path.c_str(), c.originalMode);
  }
  ::umask(022);
  // A umask of 022 takes away only write permission for group and others, so neither 0600 nor 0644
  // loses a bit to it.
  EXPECT_EQ(wholefile::Replace(path, "nuevo\n", c.newMode), std::nullopt);
  EXPECT_EQ(Content(path), "nuevo\n");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, c.expected) << c.name;
  // The folder must hold just the target, so no temporary file may remain after a successful
  // replacement.
  EXPECT_EQ(Entries(), std::vector<std::string>{"indice.txt"});
}

// In the first two cases the requested mode differs from the original's, once wider and once
// narrower, and the original's wins both times.
INSTANTIATE_TEST_SUITE_P(Modes, WholeFileReplace,
                         testing::Values(ModeCase{"PrivateOriginal", true, 0600, 0644, 0600},
                                         ModeCase{"GroupReadableOriginal", true, 0640, 0600, 0640},
                                         ModeCase{"NewPrivate", false, 0, 0600, 0600},
                                         ModeCase{"NewShared", false, 0, 0644, 0644}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WholeFile, ReplaceRemovesTheLeftoversOfDeadWritersOnly) {
  pid_t dead = 0;
  const auto path = OldIndexAndADeadWriter(dead);
  ASSERT_FALSE(HasFailure());
  const std::string deadLeftover = "indice.txt.tmp-" + std::to_string(dead) + "-1f";
  const std::string liveLeftover = "indice.txt.tmp-1-2e";             // process 1 never ends
  const std::string otherFile = "otro.txt.tmp-" + std::to_string(dead) + "-3a";  // another file's
  for (const auto& name : {deadLeftover, liveLeftover, otherFile}) std::ofstream(At(name)) << "a medias";
  EXPECT_EQ(wholefile::Replace(path, "nuevo\n", 0600), std::nullopt);
  EXPECT_EQ(Entries(), Sorted({"indice.txt", liveLeftover, otherFile}));
}

TEST_F(WholeFile, ReplaceRefusesWhatIsNotARegularFile) {
  const auto path = At("carpeta");
  fs::create_directory(path);
  // Replace returns nullopt on success and the reason as text on failure; the folder must still be
  // there afterwards.
  EXPECT_EQ(wholefile::Replace(path, "x", 0600), std::optional<std::string>("es una carpeta"));
  EXPECT_TRUE(fs::is_directory(path));
}

// Two locks are taken one after the other on the same path, with a replacement made under the
// first.
TEST_F(WholeFile, ALockSeesTheChangeOfTheWriterBeforeIt) {
  const auto path = At("usuarios.txt");
  std::string failure;
  auto first = wholefile::Lock::Take(path, 0600, failure);
  ASSERT_TRUE(first) << failure;
  // The path did not exist, so taking the lock created the file, with the mode passed to Take.
  EXPECT_TRUE(first->Created());
  EXPECT_EQ(first->Info().st_mode & 0777, 0600u);
  ASSERT_EQ(wholefile::Replace(path, "primero\n", first->Info()), std::nullopt);
  // Destroying the first lock ends its hold before the second is taken, so the second starts after
  // a finished change.
  first.reset();
  auto second = wholefile::Lock::Take(path, 0600, failure);
  ASSERT_TRUE(second) << failure;
  EXPECT_FALSE(second->Created());
  // Reads through the lock's own descriptor, not the path: a descriptor still on the file from
  // before the replacement would not show "primero".
  const auto reading = wholefile::ReadOpen(second->Fd(), 100);
  EXPECT_EQ(reading.content, "primero\n");
}

}  // namespace

namespace {

// Every reason is said in words: none reads as a bare number.
TEST(SystemReasonTest, SaysWhatWentWrongInWords) {
  const std::pair<int, const char*> cases[] = {
      {EACCES, "no hay permiso"},
      {EBADF, "el descriptor no esta abierto"},
      {EPIPE, "nadie lee al otro lado"},
      {ENOSPC, "no queda espacio en el disco"},
      {EMFILE, "el programa tiene demasiados archivos abiertos"},
      {ENFILE, "la maquina tiene demasiados archivos abiertos"},
  };
  for (const auto& [error, words] : cases) EXPECT_EQ(wholefile::SystemReason(error), words) << error;
  // One without a text of its own still names what it is.
  EXPECT_EQ(wholefile::SystemReason(ENOTSOCK), "fallo del sistema ENOTSOCK (numero " + std::to_string(ENOTSOCK) + ")");
  for (int error = 1; error < 134; ++error) {
    EXPECT_EQ(wholefile::SystemReason(error).find("error del sistema"), std::string::npos) << error;
  }
}

// The descriptors the process holds, by number.
std::vector<std::string> OpenDescriptors() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Neither a read nor a replacement leaves a descriptor open, whether it succeeds or not; the
// replacement's look for leftovers closes the folder it read.
TEST_F(WholeFile, NoDescriptorIsLeftOpen) {
  // The standard descriptors are open, as a program has them: one that is not would be taken
  // by the first file opened.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0) {
      ASSERT_EQ(::open("/dev/null", O_RDWR), fd);
    }
  }
  const auto path = At("indice.txt");
  std::ofstream(path) << "viejo\n";
  // The iterator's own descriptor is gone before the count is taken.
  const auto before = OpenDescriptors();
  EXPECT_EQ(wholefile::Read(path, 100).status, Status::Read);
  EXPECT_EQ(wholefile::Read(path, 2).status, Status::Refused);
  EXPECT_EQ(wholefile::Read(At("nada"), 100).status, Status::Missing);
  EXPECT_EQ(wholefile::Replace(path, "nuevo\n", 0600), std::nullopt);
  EXPECT_NE(wholefile::Replace(At("falta/indice.txt"), "x", 0600), std::nullopt);
  EXPECT_EQ(OpenDescriptors(), before);
}

// Leftovers of a dead writer that are not regular files (a link, a FIFO) are not the writer's
// temporary files: they stay, and so does what a link leads to.
TEST_F(WholeFile, ReplaceLeavesLeftoverNamesThatAreNotFiles) {
  pid_t dead = 0;
  const auto path = OldIndexAndADeadWriter(dead);
  ASSERT_FALSE(HasFailure());
  const std::string link = "indice.txt.tmp-" + std::to_string(dead) + "-1f";
  const std::string fifo = "indice.txt.tmp-" + std::to_string(dead) + "-2e";
  std::ofstream(At("destino")) << "de otro\n";
  fs::create_symlink(At("destino"), At(link));
  ASSERT_EQ(::mkfifo(At(fifo).c_str(), 0600), 0);
  EXPECT_EQ(wholefile::Replace(path, "nuevo\n", 0600), std::nullopt);
  EXPECT_EQ(Entries(), Sorted({"destino", "indice.txt", link, fifo}));
  EXPECT_EQ(Content(At("destino")), "de otro\n");
}

// The mode comes from the original, or the mode given, whatever the process's umask takes away.
TEST_F(WholeFile, ReplaceGivesTheModeWhateverTheUmask) {
  const auto original = At("original.txt");
  std::ofstream(original) << "viejo\n";
  ::chmod(original.c_str(), 0640);
  const mode_t saved = ::umask(077);
  const auto kept = wholefile::Replace(original, "nuevo\n", 0600);
  const auto fresh = wholefile::Replace(At("nuevo.txt"), "nuevo\n", 0644);
  ::umask(saved);
  EXPECT_EQ(kept, std::nullopt);
  EXPECT_EQ(fresh, std::nullopt);
  struct stat info {};
  ASSERT_EQ(::stat(original.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  ASSERT_EQ(::stat(At("nuevo.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// Errors produced, each with its own reason: a folder that is not there; a descriptor that is
// not open; one open for writing only, which cannot be read.
TEST_F(WholeFile, EachFailureSaysItsReason) {
  EXPECT_EQ(wholefile::Replace(At("falta/indice.txt"), "x", 0600), std::optional<std::string>("la carpeta no existe"));
  const auto closed = wholefile::ReadOpen(-1, 100);
  EXPECT_EQ(closed.status, Status::Refused);
  EXPECT_EQ(closed.reason, "el descriptor no esta abierto");
  const auto path = At("solo-escritura.txt");
  std::ofstream(path) << "datos\n";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const auto writeOnly = wholefile::ReadOpen(fd, 100);
  ::close(fd);
  EXPECT_EQ(writeOnly.status, Status::Refused);
  EXPECT_EQ(writeOnly.reason, "el descriptor no esta abierto");
  EXPECT_EQ(writeOnly.content, "");
}

// A write that fails part way (the process may not write files past 4 KiB) leaves the original
// as it was and no temporary file, and says why.
TEST_F(WholeFile, AWriteThatFailsPartWayLeavesTheOriginal) {
  const auto path = At("indice.txt");
  std::ofstream(path) << "viejo\n";
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &small);
    const auto failure = wholefile::Replace(path, std::string(10000, 'x'), 0600);
    const std::string said = failure ? *failure : std::string("nada");
    (void)!::write(report[1], said.data(), said.size());
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  ::close(report[1]);
  // The child's report, within a bound: a replacement that never returns is killed.
  std::string said;
  char buffer[256];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    pollfd ready{report[0], POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      ::kill(child, SIGKILL);
      ADD_FAILURE() << "the replacement did not return within 10 s";
      break;
    }
    const ssize_t got = ::read(report[0], buffer, sizeof buffer);
    if (got <= 0) break;
    said.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(said, "el archivo es demasiado grande");
  EXPECT_EQ(Content(path), "viejo\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"indice.txt"});
}

}  // namespace

namespace {

// What stands at the target decides: a FIFO is refused and stays; a link that leads to itself is
// refused and stays a link; a path through a file says so, for the read and the replacement.
TEST_F(WholeFile, ReplaceAndReadSayWhatStandsInTheWay) {
  const auto fifo = At("tuberia");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(wholefile::Replace(fifo, "x", 0600), std::optional<std::string>("es una tuberia"));
  EXPECT_TRUE(fs::is_fifo(fifo));
  const auto loop = At("bucle");
  fs::create_symlink("bucle", loop);
  EXPECT_EQ(wholefile::Replace(loop, "x", 0600), std::optional<std::string>("hay demasiados enlaces en la ruta"));
  EXPECT_TRUE(fs::is_symlink(loop));
  std::ofstream(At("archivo")) << "x";
  const auto through = At("archivo/dentro");
  EXPECT_EQ(wholefile::Replace(through, "x", 0600), std::optional<std::string>("una parte de la ruta no es una carpeta"));
  const auto reading = wholefile::Read(through, 100);
  EXPECT_EQ(reading.status, Status::Refused);
  EXPECT_EQ(reading.reason, "una parte de la ruta no es una carpeta");
}

// Whether a lock is held on `path`, asked through a descriptor of its own.
bool Held(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

// A lock moved onto another lets the other's file go and holds its own, with its status; the lock
// it came from holds nothing.
TEST_F(WholeFile, ALockMovedOntoAnotherReleasesTheOther) {
  const auto first = At("primero.txt"), second = At("segundo.txt");
  std::ofstream(second) << "ya estaba\n";
  std::string failure;
  auto a = wholefile::Lock::Take(first, 0600, failure);
  auto b = wholefile::Lock::Take(second, 0600, failure);
  ASSERT_TRUE(a && b) << failure;
  ASSERT_TRUE(a->Created());
  ASSERT_FALSE(b->Created());
  const int fd = a->Fd();
  const ino_t inode = a->Info().st_ino;
  EXPECT_TRUE(Held(first));
  EXPECT_TRUE(Held(second));
  *b = std::move(*a);
  EXPECT_FALSE(Held(second));
  EXPECT_TRUE(Held(first));
  EXPECT_EQ(b->Fd(), fd);
  EXPECT_EQ(b->Info().st_ino, inode);
  EXPECT_TRUE(b->Created());
  EXPECT_EQ(a->Fd(), -1);
  EXPECT_FALSE(a->Created());
  // A moved-from lock's end closes nothing: the moved lock still holds its file.
  a.reset();
  EXPECT_TRUE(Held(first));
  b->DropIfCreatedEmpty(first);
  EXPECT_FALSE(fs::exists(first));
}

}  // namespace

namespace {

// Only "<file>.tmp-<pid>-<anything>" with a pid of one to nine digits whose process is gone is a
// dead writer's leftover; every other name near it stays.
TEST_F(WholeFile, OnlyTheNamesOfDeadWritersLeftoversAreRemoved) {
  pid_t dead = 0;
  const auto path = OldIndexAndADeadWriter(dead);
  ASSERT_FALSE(HasFailure());
  const std::string d = std::to_string(dead);
  // Nine digits are a pid past any the system gives.
  const std::vector<std::string> kept{
      "indice.txt.tmp--" + d + "-1f",                              // no pid
      "indice.txt.tmp-" + d,                                       // no dash after the pid
      "indice.txt.tmp-1000000000-1f",                              // ten digits
      "indice.txt.tmp-1" + d + "x-1f",                             // not digits
      "indice.txt.tmp-0-1f",                                       // no process
      "indice.txt.tmp-" + std::to_string(::getpid()) + "-1f",      // this process's own
      "indice.txt.tmp-1-1f",                                       // process 1 never ends
      "xindice.txt.tmp-" + d + "-1f",                              // another file's
      "indice.txt.tm-" + d + "-1f",                                // not the mark
  };
  // Many more of the dead writer's: the look at each name starts afresh, whatever the look
  // before it left behind.
  std::vector<std::string> removed = {"indice.txt.tmp-999999999-2e"};
  for (int i = 0; i < 30; ++i) removed.push_back("indice.txt.tmp-" + d + "-" + std::to_string(i));
  for (const auto& name : removed) std::ofstream(At(name)) << "a medias";
  for (const auto& name : kept) std::ofstream(At(name)) << "a medias";
  EXPECT_EQ(wholefile::Replace(path, "nuevo\n", 0600), std::nullopt);
  auto expected = kept;
  expected.push_back("indice.txt");
  EXPECT_EQ(Entries(), Sorted(expected));
}

}  // namespace

namespace {

// A lock that cannot be taken says why: the folder is missing, or what stands there is not a file.
TEST_F(WholeFile, ALockThatCannotBeTakenSaysWhy) {
  std::string failure;
  EXPECT_FALSE(wholefile::Lock::Take(At("falta/usuarios.txt"), 0600, failure));
  EXPECT_EQ(failure, "la carpeta no existe");
  const auto fifo = At("tuberia");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  failure.clear();
  EXPECT_FALSE(wholefile::Lock::Take(fifo, 0600, failure));
  EXPECT_EQ(failure, "es una tuberia");
  fs::create_directory(At("carpeta"));
  failure.clear();
  EXPECT_FALSE(wholefile::Lock::Take(At("carpeta"), 0600, failure));
  EXPECT_EQ(failure, "es una carpeta");
}

// Only a file the lock created itself, still empty, is dropped: an empty file that was there stays.
TEST_F(WholeFile, AnEmptyFileThatWasThereIsNotDropped) {
  const auto path = At("usuarios.txt");
  std::ofstream{path};
  std::string failure;
  auto lock = wholefile::Lock::Take(path, 0600, failure);
  ASSERT_TRUE(lock) << failure;
  EXPECT_FALSE(lock->Created());
  lock->DropIfCreatedEmpty(path);
  EXPECT_TRUE(fs::exists(path));
  const auto fresh = At("nuevo.txt");
  auto created = wholefile::Lock::Take(fresh, 0600, failure);
  ASSERT_TRUE(created) << failure;
  created->DropIfCreatedEmpty(fresh);
  EXPECT_FALSE(fs::exists(fresh));
}

}  // namespace
