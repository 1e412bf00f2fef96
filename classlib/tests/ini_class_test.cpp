/*
 * Tests INIClass against real files in a scratch folder, comparing the bytes on disk as well as
 * the values it returns. The shared fixture writes and reads raw text without INIClass, so an
 * error in its parser cannot hide one in its writer. Parameterised suites add tables of cases to
 * that fixture for fetching, malformed lines, updates, line ends, merging and layered files. Many
 * tests open a second object on the same path to see what was really stored. The rest cover
 * threads, refused kinds of file, leftover temporary files and reloads.
 */
#include "classlib/ini_class.h"
#include "testsupport/files.h"
#include "testsupport/scratch.h"
#include "testsupport/wait.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <tuple>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A folder of its own for each test, removed afterwards.
class IniFile : public ::testing::Test {
 protected:
  void Write(const std::string& content) const { testsupport::WriteFile(path_, content); }
  std::string Read() const { return testsupport::ReadFile(path_); }
  // Lists the folder in no fixed order, so a test that expects more than one name must sort first.
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    return names;
  }

  // Members are initialised in this order: the folder comes from the scratch object and the path
  // from the folder. Moving one up would use a member before it exists.
  testsupport::ScratchFolder scratch_{"ini_test"};
  const fs::path folder_ = scratch_.Path();
  const std::string path_ = (folder_ / "settings.ini").string();
};

// Holds the awkward forms on purpose: a section repeated in another letter case, a key given
// twice, values that contain '=' or ';', blanks around a value and comments behind one. The cases
// below depend on this exact text.
const std::string Sample =
    "; settings of the menu\n"
    "[Database]\n"
    "Server = db01\n"
    "Path=C:\\Datos\\Evaluacion\n"
    "Connect=Driver=x;Uid=y\n"
    "\n"
    "# screen\n"
    "[Screen]\n"
    "?List1.Width:px = 120\n"
    "Last user=  María  \n"
    "Empty=\n"
    "Commented = on   ; why it is on\n"
    "Inline=a;b#c\n"
    "OnlyComment= ; nothing yet\n"
    "[database]\n"
    "server=db02\n"
    "Timeout=30\n";

// No expected value means that the section or key is absent, which differs from an empty string, a
// key present with nothing behind it.
struct FetchCase {
  const char* section;
  const char* key;
  std::optional<std::string> expected;
};

class IniRead : public IniFile, public ::testing::WithParamInterface<FetchCase> {};

TEST_P(IniRead, FetchesValuesWhateverTheLetterCase) {
  Write(Sample);
  INIClass ini;
  ASSERT_TRUE(ini.Init(path_));
  EXPECT_TRUE(ini.Exists());
  EXPECT_TRUE(ini.Problems().empty());
  const FetchCase& c = GetParam();
  EXPECT_EQ(ini.Fetch(c.section, c.key), c.expected);
  // The fallback replaces only an absent key: Screen/Empty still gives "", while Screen/Server
  // gives "fallback".
  EXPECT_EQ(ini.Fetch(c.section, c.key, "fallback"), c.expected.value_or("fallback"));
}

// The last case asks for the text of a comment as if it were a key, since comment lines must not
// turn into pairs.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(FetchCase{"Database", "Server", "db01"},
                      FetchCase{"DATABASE", "server", "db01"},  // the first pair wins over the later block
                      FetchCase{"database", "TIMEOUT", "30"},   // a repeated section merges
                      FetchCase{"Database", "Path", "C:\\Datos\\Evaluacion"},
                      FetchCase{"Database", "Connect", "Driver=x;Uid=y"},  // split at the first '='
                      FetchCase{"screen", "?list1.width:PX", "120"},
                      FetchCase{"Screen", "Last User", "María"},
                      FetchCase{"Screen", "Empty", ""},
                      FetchCase{"Screen", "Commented", "on"},  // a comment after a blank is no value
                      FetchCase{"Screen", "Inline", "a;b#c"},
                      FetchCase{"Screen", "OnlyComment", ""},
                      FetchCase{"Screen", "Server", std::nullopt},
                      FetchCase{"Nowhere", "Server", std::nullopt},
                      FetchCase{"Database", "; settings of the menu", std::nullopt}));

// The repeated block adds only Timeout, at the end. Its "server" is the key already listed, and
// both names keep their first spelling.
TEST_F(IniFile, ListsSectionsAndKeysOnceInFileOrder) {
  Write(Sample);
  INIClass ini(path_);
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"Database", "Screen"}));
  EXPECT_EQ(ini.Keys("DATABASE"), (std::vector<std::string>{"Server", "Path", "Connect", "Timeout"}));
  EXPECT_TRUE(ini.Keys("Nowhere").empty());
}

// The carriage returns must not end up in the values, and the last pair counts though nothing ends
// its line.
TEST_F(IniFile, ReadsCrLfAndALastLineWithoutNewline) {
  Write("[A]\r\nkey=one\r\n\r\n[B]\r\nother = two");
  INIClass ini(path_);
  EXPECT_TRUE(ini.Problems().empty());
  EXPECT_EQ(ini.Fetch("A", "key"), "one");
  EXPECT_EQ(ini.Fetch("B", "other"), "two");
}

// Line numbers start at 1 and count blank and comment lines too.
struct ProblemCase {
  const char* name;
  std::string content;
  std::vector<int> lines;  // the lines reported, in order
};

class IniProblems : public IniFile, public ::testing::WithParamInterface<ProblemCase> {};

// Init succeeds in spite of malformed lines; they are reported, not fatal. The expected text is
// the content plus a new block, so a case must end with a line end and must not contain a section
// Good.
TEST_P(IniProblems, ReportsMalformedLinesAndKeepsThemOnWrite) {
  const ProblemCase& c = GetParam();
  Write(c.content);
  INIClass ini;
  ASSERT_TRUE(ini.Init(path_));
  std::vector<int> lines;
  for (const auto& problem : ini.Problems()) {
    lines.push_back(problem.line);
    EXPECT_FALSE(problem.what.empty()) << "line " << problem.line;
  }
  EXPECT_EQ(lines, c.lines);

  // A write elsewhere leaves the malformed lines exactly as they were.
  ASSERT_TRUE(ini.Update("Good", "added", "1"));
  EXPECT_EQ(Read(), c.content + "[Good]\nadded=1\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniProblems,
    ::testing::Values(ProblemCase{"None", "; c\n[S]\nk=v\n\n", {}},
                      ProblemCase{"UnclosedHeader", "[S]\nk=v\n[unclosed\n", {3}},
                      ProblemCase{"NoEqualsSign", "[S]\nno equals sign\nk=v\n", {2}},
                      ProblemCase{"PairBeforeAnySection", "k=v\n[S]\n", {1}},
                      ProblemCase{"EmptyKey", "[S]\n = v\n", {2}},
                      ProblemCase{"EmptyHeader", "[ ]\n", {1}},
                      ProblemCase{"TextAfterHeader", "[S] junk\n", {1}},
                      // A pair under a broken header is not given to the section before it.
                      ProblemCase{"PairUnderBrokenHeader", "[S]\n[broken\nk=v\n", {2, 3}},
                      ProblemCase{"Several", "x\n[S]\ny\n\nz\n", {1, 3, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

// The broken header still ends section S. Otherwise b would be served as a setting of S that the
// file never gave it.
TEST_F(IniFile, PairUnderBrokenHeaderIsNotReadIntoThePreviousSection) {
  Write("[S]\na=1\n[broken\nb=2\n");
  INIClass ini(path_);
  EXPECT_EQ(ini.Fetch("S", "a"), "1");
  EXPECT_EQ(ini.Fetch("S", "b"), std::nullopt);
}

// Before and after are the whole text of the file, so a stray change anywhere else fails the case.
struct UpdateCase {
  const char* name;
  std::string before;
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

class IniWrite : public IniFile, public ::testing::WithParamInterface<UpdateCase> {};

// The result is checked on disk, in the object that wrote it and in a fresh one that has only the
// file to go by.
TEST_P(IniWrite, ChangesOnlyWhatItMustAndReadsBack) {
  const UpdateCase& c = GetParam();
  Write(c.before);
  INIClass ini(path_);
  ASSERT_TRUE(ini.Update(c.section, c.key, c.value));
  EXPECT_EQ(Read(), c.after);
  EXPECT_EQ(ini.Fetch(c.section, c.key), c.value);

  INIClass fresh(path_);
  EXPECT_EQ(fresh.Fetch(c.section, c.key), c.value);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"settings.ini"});  // no temporary file left
}

// ValueInPlace finds "x" through "a" and "X", keeps the file's spelling and the blanks around '=',
// and drops those after the old value. A new key goes behind the last pair of its section's last
// block, above the blank line and comment that lead to the next section. In
// CommentThatOpenedTheValue a blank is put after v, because "v;" would read as part of the value,
// as "a;b#c" does in the sample.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    ::testing::Values(
        UpdateCase{"ValueInPlace",
                   "; top\n[A]\n# about x\nx = 1   \n\ny=2\n[B]\nx=3\n", "a", "X", "42",
                   "; top\n[A]\n# about x\nx = 42\n\ny=2\n[B]\nx=3\n"},
        UpdateCase{"FirstOfDuplicateKeys", "[A]\nx=1\n[a]\nX=2\n", "A", "x", "9", "[A]\nx=9\n[a]\nX=2\n"},
        UpdateCase{"EmptyValueGetsOne", "[A]\nx=\n", "A", "x", "v", "[A]\nx=v\n"},
        UpdateCase{"NewKeyAfterTheSectionsLastPair",
                   "[A]\nx=1\n\n; about B\n[B]\ny=2\n", "A", "z", "3",
                   "[A]\nx=1\nz=3\n\n; about B\n[B]\ny=2\n"},
        UpdateCase{"NewKeyInTheSectionsLastBlock", "[A]\nx=1\n[B]\n[a]\ny=2\n[C]\n", "A", "z", "3",
                   "[A]\nx=1\n[B]\n[a]\ny=2\nz=3\n[C]\n"},
        UpdateCase{"NewKeyInAnEmptySection", "[A]\n[B]\n", "a", "k", "v", "[A]\nk=v\n[B]\n"},
        UpdateCase{"NewSectionAtTheEnd", "[A]\nx=1\n; end\n", "New", "k", "v", "[A]\nx=1\n; end\n[New]\nk=v\n"},
        UpdateCase{"CrLfStaysCrLf", "[A]\r\nx=1\r\n\r\n; c\r\n", "A", "x", "2", "[A]\r\nx=2\r\n\r\n; c\r\n"},
        UpdateCase{"LastLineGetsItsNewline", "[A]\nx=1", "A", "y", "2", "[A]\nx=1\ny=2\n"},
        UpdateCase{"CommentStaysBehindTheValue", "[A]\nx = 1   ; why\n", "A", "x", "2", "[A]\nx = 2   ; why\n"},
        UpdateCase{"CommentThatOpenedTheValue", "[A]\nx= ; none yet\n", "A", "x", "v", "[A]\nx= v ; none yet\n"},
        UpdateCase{"KeyWithSymbols", "[A]\n", "A", "?List1.Width:px", "7", "[A]\n?List1.Width:px=7\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing file is a normal start: Init succeeds and creates nothing, and the first Update writes
// both section and file.
TEST_F(IniFile, MissingFileIsEmptyUntilUpdateCreatesIt) {
  INIClass ini;
  ASSERT_TRUE(ini.Init(path_));
  EXPECT_FALSE(ini.Exists());
  EXPECT_TRUE(ini.Sections().empty());
  EXPECT_FALSE(fs::exists(path_));

  ASSERT_TRUE(ini.Update("Menu", "Last", "TULVA"));
  EXPECT_TRUE(ini.Exists());
  EXPECT_EQ(Read(), "[Menu]\nLast=TULVA\n");
}

// Each of these would come back as something else. A line end splits the line, "a=b" is cut at its
// first '=', ";x" reads as a comment, "A]" closes its header early, and "a ;b" would return as
// "a".
TEST_F(IniFile, RejectsWhatWouldNotReadBackAndLeavesTheFile) {
  const std::string before = "[A]\nx=1\n";
  Write(before);
  INIClass ini(path_);
  struct {
    const char* section;
    const char* key;
    const char* value;
  } const cases[] = {{"A", "x", "two\nlines"}, {"A", "a=b", "v"}, {"A", "", "v"}, {"A", ";x", "v"},
                     {"A]", "x", "v"},         {"", "x", "v"},    {"A", "x\r", "v"},
                     {"A", "x", "a ;b"},       {"A", "x", "#b"}};
  for (const auto& c : cases) {
    EXPECT_FALSE(ini.Update(c.section, c.key, c.value)) << c.section << "/" << c.key;
  }
  EXPECT_EQ(Read(), before);
}

// Init accepts the path since a missing file counts as empty; only the write fails, for want of
// the folder. The new value must then not linger in memory as if it had been stored.
TEST_F(IniFile, FailedWriteKeepsTheOldValues) {
  const std::string path = (folder_ / "no such folder" / "x.ini").string();
  INIClass ini;
  ASSERT_TRUE(ini.Init(path));
  EXPECT_FALSE(ini.Update("A", "x", "1"));
  EXPECT_EQ(ini.Fetch("A", "x"), std::nullopt);
  EXPECT_FALSE(ini.Exists());
}

// Both blocks of the section lose the key, whatever its letter case, while the comment, the
// emptied header [a] and the x of section B remain.
TEST_F(IniFile, RemoveDeletesEveryPairOfTheKeyAndWrites) {
  Write("[A]\n; c\nx=1\ny=2\n[a]\nX=3\n[B]\nx=4\n");
  INIClass ini(path_);
  ASSERT_TRUE(ini.Remove("A", "x"));
  EXPECT_EQ(Read(), "[A]\n; c\ny=2\n[a]\n[B]\nx=4\n");
  EXPECT_EQ(ini.Fetch("A", "x"), std::nullopt);
  EXPECT_EQ(ini.Fetch("B", "x"), "4");

  EXPECT_FALSE(ini.Remove("A", "x"));  // nothing left to remove: the file is not touched
  EXPECT_FALSE(ini.Remove("Nowhere", "y"));
  EXPECT_EQ(Read(), "[A]\n; c\ny=2\n[a]\n[B]\nx=4\n");
}

// A rename onto the link's own name would turn it into a regular file, so the write must reach the
// file behind the link. The mode set here, read and write for the owner alone, must survive
// although the file is a new one.
TEST_F(IniFile, ReplacingTheFileKeepsItsLinkAndPermissions) {
  Write("[A]\nx=1\n");
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path link = folder_ / "link.ini";
  fs::create_symlink(path_, link);

  INIClass ini(link.string());
  ASSERT_TRUE(ini.Update("A", "x", "2"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(), "[A]\nx=2\n");
  EXPECT_EQ(fs::status(path_).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// A folder exists but cannot be read as settings, so unlike a missing file it makes Init fail.
TEST_F(IniFile, UnreadablePathFailsInit) {
  INIClass ini;
  EXPECT_FALSE(ini.Init(folder_.string()));
  EXPECT_TRUE(ini.Sections().empty());
}

// Values come from memory until Reload, so the second Write does not show in the first Fetch.
TEST_F(IniFile, ReloadSeesChangesMadeByOthers) {
  Write("[A]\nx=1\n");
  INIClass ini(path_);
  Write("[A]\nx=2\n");
  EXPECT_EQ(ini.Fetch("A", "x"), "1");
  ASSERT_TRUE(ini.Reload());
  EXPECT_EQ(ini.Fetch("A", "x"), "2");
}

// Threads share one object and start without a file, with fetches mixed into the updates. The
// values differ by thread and key, as 207 for thread 2 and key 7, so a value stored under the
// wrong key shows as well as a lost one.
TEST_F(IniFile, ConcurrentUpdatesAllReachTheFile) {
  INIClass ini(path_);
  constexpr int Threads = 4;
  constexpr int KeysEach = 25;
  std::vector<std::thread> writers;
  for (int t = 0; t < Threads; ++t) {
    writers.emplace_back([&ini, t] {
      for (int k = 0; k < KeysEach; ++k) {
        EXPECT_TRUE(ini.Update("T" + std::to_string(t), "k" + std::to_string(k), std::to_string(t * 100 + k)));
        (void)ini.Fetch("T0", "k0");
      }
    });
  }
  // The object and the lambdas' references must outlive the threads, and the file is final only
  // once they have ended.
  for (auto& writer : writers) writer.join();

  INIClass fresh(path_);
  EXPECT_TRUE(fresh.Problems().empty());
  for (int t = 0; t < Threads; ++t) {
    for (int k = 0; k < KeysEach; ++k) {
      EXPECT_EQ(fresh.Fetch("T" + std::to_string(t), "k" + std::to_string(k)), std::to_string(t * 100 + k));
    }
  }
}

}  // namespace

namespace {

// --- line ends: each file keeps its own, and CR, LF and CRLF read alike

struct LineEndCase {
  const char* name;
  std::string before;  // holds x=1 in [A] and y=2 in [B]
  std::string after;   // once x is set to 9 and z=3 added to [B]
};

class IniLineEnds : public IniFile, public ::testing::WithParamInterface<LineEndCase> {};

// One update changes a value in place and the other adds a line, because the added line has to
// choose a line end while the changed one already has its own.
TEST_P(IniLineEnds, AreReadAlikeAndKeptOnWrite) {
  const LineEndCase& c = GetParam();
  Write(c.before);
  INIClass ini(path_);
  EXPECT_TRUE(ini.Problems().empty());
  EXPECT_EQ(ini.Fetch("A", "x"), "1");
  EXPECT_EQ(ini.Fetch("B", "y"), "2");
  ASSERT_TRUE(ini.Update("A", "x", "9"));
  ASSERT_TRUE(ini.Update("B", "z", "3"));
  EXPECT_EQ(Read(), c.after);
  INIClass fresh(path_);
  EXPECT_EQ(fresh.Fetch("A", "x"), "9");
  EXPECT_EQ(fresh.Fetch("B", "y"), "2");
}

// In Mixed the untouched line ends stay as they are. The last line has none and receives CRLF, as
// does the new pair: the ending of the file's first line.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniLineEnds,
    ::testing::Values(LineEndCase{"Lf", "[A]\nx=1\n; c\n[B]\ny=2\n", "[A]\nx=9\n; c\n[B]\ny=2\nz=3\n"},
                      LineEndCase{"CrLf", "[A]\r\nx=1\r\n; c\r\n[B]\r\ny=2\r\n", "[A]\r\nx=9\r\n; c\r\n[B]\r\ny=2\r\nz=3\r\n"},
                      LineEndCase{"CrOnly", "[A]\rx=1\r; c\r[B]\ry=2\r", "[A]\rx=9\r; c\r[B]\ry=2\rz=3\r"},
                      LineEndCase{"Mixed", "[A]\r\nx=1\n; c\r[B]\ny=2", "[A]\r\nx=9\n; c\r[B]\ny=2\r\nz=3\r\n"},
                      // Two CRs before a LF are a line of their own and an empty one, both kept.
                      LineEndCase{"DoubleCr", "[A]\nx=1\r\r\n[B]\ny=2\n", "[A]\nx=9\r\r\n[B]\ny=2\nz=3\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- lost updates: a write re-reads the file and changes only its own key

struct MergeCase {
  const char* name;
  bool handEdit;  // the other change is made by hand instead of by another settings object
};

class IniMerge : public IniFile, public ::testing::WithParamInterface<MergeCase> {};

// Both objects read y=1 before the other change is made. If the write came from what "mine"
// remembers, it would put y back to 1 and drop section B.
TEST_P(IniMerge, KeepsChangesMadeSinceTheFileWasRead) {
  Write("[A]\nx=1\ny=1\n");
  INIClass mine(path_);
  INIClass theirs(path_);
  if (GetParam().handEdit) {
    Write("[A]\nx=1\ny=2\n; added by hand\n[B]\nh=1\n");
  } else {
    ASSERT_TRUE(theirs.Update("A", "y", "2"));
    ASSERT_TRUE(theirs.Update("B", "h", "1"));
  }
  ASSERT_TRUE(mine.Update("A", "x", "5"));
  INIClass fresh(path_);
  EXPECT_EQ(fresh.Fetch("A", "x"), "5");
  EXPECT_EQ(fresh.Fetch("A", "y"), "2");
  EXPECT_EQ(fresh.Fetch("B", "h"), "1");
  EXPECT_EQ(mine.Fetch("A", "y"), "2") << "the writer holds the file as written";
}

INSTANTIATE_TEST_SUITE_P(Cases, IniMerge, ::testing::Values(MergeCase{"OtherObject", false}, MergeCase{"HandEdit", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each thread has its own object, so no mutex inside one can keep the writers apart; they meet
// only at the file. With 4 writers of 20 keys, 80 must remain, and a write based on an outdated
// read would lower that count.
TEST_F(IniFile, WritersOnSeparateObjectsLoseNothing) {
  Write("[A]\n");
  constexpr int Writers = 4;
  constexpr int KeysEach = 20;
  std::vector<std::thread> writers;
  for (int w = 0; w < Writers; ++w) {
    writers.emplace_back([this, w] {
      INIClass own(path_);
      for (int k = 0; k < KeysEach; ++k) EXPECT_TRUE(own.Update("A", "w" + std::to_string(w) + "k" + std::to_string(k), "1"));
    });
  }
  for (auto& writer : writers) writer.join();
  INIClass fresh(path_);
  EXPECT_EQ(fresh.Keys("A").size(), static_cast<std::size_t>(Writers * KeysEach));
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"settings.ini"});
}

// --- what is not a settings file is refused at once, with a report in Spanish

TEST_F(IniFile, AFifoIsRefusedWithoutBlocking) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  INIClass ini;
  // Starts as true so that the later check proves Init ran and returned false.
  bool read = true;
  // A writer that comes and goes releases a read that blocks, which fails the test.
  EXPECT_TRUE(testsupport::FinishesWithin([&] { read = ini.Init(path_); }, "the read of the FIFO", std::chrono::seconds(5),
                                          [&] {
                                            // Without a reader this open fails at once instead of
                                            // waiting, so the helper cannot hang either.
                                            const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                                            if (writer >= 0) ::close(writer);
                                          }));
  EXPECT_FALSE(read);
  EXPECT_NE(ini.Failure().find(path_), std::string::npos) << ini.Failure();
  EXPECT_NE(ini.Failure().find("tuberia"), std::string::npos) << ini.Failure();
  EXPECT_FALSE(ini.Update("A", "x", "1"));
}

// This device never reaches an end, so it has to be refused by its kind and not by reading until a
// limit.
TEST_F(IniFile, ADeviceIsRefused) {
  INIClass ini;
  EXPECT_FALSE(ini.Init("/dev/zero"));
  EXPECT_NE(ini.Failure().find("dispositivo"), std::string::npos) << ini.Failure();
  EXPECT_TRUE(ini.Sections().empty());
}

// The file grows to 16777217 bytes, one more than 16 MiB, without the test having to write them.
TEST_F(IniFile, AFileOverSixteenMebibytesIsRefused) {
  Write("[A]\nx=1\n");
  fs::resize_file(path_, 16u * 1024u * 1024u + 1u);
  INIClass ini;
  EXPECT_FALSE(ini.Init(path_));
  EXPECT_NE(ini.Failure().find("16 MiB"), std::string::npos) << ini.Failure();
}

// The wording is compared in full, so changing a message means changing it here too.
TEST_F(IniFile, ProblemsAreToldInSpanish) {
  Write("[S]\nsin igual\n[roto\n");
  INIClass ini(path_);
  const auto problems = ini.Problems();
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].what, "la linea no es un par clave=valor: le falta '='");
  EXPECT_EQ(problems[1].what, "encabezado de seccion sin ']'");
}

// --- the temporary file of a rewrite

TEST_F(IniFile, APrivateFileStaysPrivateAndLeftoversOfDeadWritersGo) {
  Write("[A]\nx=1\n");
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
  // A writer that died: a process that has ended and been collected.
  const pid_t dead = ::fork();
  // Leaves the child at once, without running the exit handlers and buffers it inherited from the
  // test program.
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  // An ended process keeps its number until it is collected, and a check for its existence would
  // still find it. Only after this wait does the leftover belong to nobody.
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  const std::string deadLeftover = "settings.ini.tmp-" + std::to_string(dead) + "-1f";
  // A writer that may still be at work: process 1 never ends.
  const std::string liveLeftover = "settings.ini.tmp-1-2e";
  // The temporary stream is closed at the end of the statement, so both files are complete before
  // the update looks at the folder.
  for (const std::string& name : {deadLeftover, liveLeftover}) std::ofstream(folder_ / name) << "[A]\n";

  INIClass ini(path_);
  ASSERT_TRUE(ini.Update("A", "x", "2"));
  EXPECT_EQ(fs::status(path_).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  std::vector<std::string> entries = FolderEntries();
  // Directory order is unspecified, so the names are sorted before they are compared.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"settings.ini", liveLeftover}));
}

TEST_F(IniFile, ItemsGiveEverySectionAndKeyWithItsLineRepeatsIncluded) {
  const auto reading = INIClass::Read("\xEF\xBB\xBF; c\n[ A ]\nx = 1 ; why\n\n[a]\nX=2\n");
  ASSERT_EQ(reading.items.size(), 4u);
  // The fields are kind, line, section, header, key and value. The section is trimmed while the
  // header keeps its blanks, "A" against " A "; a pair has an empty header, and its value comes
  // without the comment.
  const std::vector<std::tuple<INIClass::Item::Kind, int, std::string, std::string, std::string, std::string>> expected{
      {INIClass::Item::Kind::Section, 2, "A", " A ", "", ""},
      {INIClass::Item::Kind::Pair, 3, "A", "", "x", "1"},
      {INIClass::Item::Kind::Section, 5, "a", "a", "", ""},
      {INIClass::Item::Kind::Pair, 6, "a", "", "X", "2"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& item = reading.items[i];
    EXPECT_EQ(std::tie(item.kind, item.line, item.section, item.header, item.key, item.value), expected[i]) << i;
  }
  EXPECT_TRUE(reading.problems.empty());
}

}  // namespace

// Three files, nearest first; each key is held by a different set of them, with distinct values.
struct LayerCase {
  // The origin is a short word because the real paths are known only once the test has its folder;
  // the test turns the word into a path.
  const char* section;
  const char* key;
  std::optional<std::string> value;
  const char* origin;  // "top", "middle", "bottom", or "" when no file has the key
};

// GoogleTest finds this through the namespace of LayerCase, so it must stay beside the type.
// Failures then name the section and key instead of dumping bytes.
void PrintTo(const LayerCase& c, std::ostream* out) { *out << "[" << c.section << "] " << c.key; }

class IniLayers : public IniFile, public ::testing::WithParamInterface<LayerCase> {
 protected:
  // Returns the path in the same form the object receives, since Origin is compared with it as
  // text.
  std::string Place(const char* name, const std::string& content) const {
    const auto path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
};

TEST_P(IniLayers, TheNearestFileThatHoldsAKeyGivesItAndIsItsOrigin) {
  const auto& c = GetParam();
  // The key "both" is in all three files, and the middle one writes it in other letters: the
  // layers must match keys without regard to case, just as a single file does.
  const auto top = Place("top.ini", "[A]\nboth=arriba\nonlytop=t\n[B]\nempty=\n");
  const auto middle = Place("middle.ini", "[a]\nBOTH=medio\nmiddle=m\n[B]\nempty=medio\nlow=medio\n");
  const auto bottom = Place("bottom.ini", "[A]\nboth=abajo\nmiddle=abajo\nbottom=b\n[B]\nlow=abajo\n");
  INIClass ini(top);
  // The order of the list is the order of search: middle is asked before bottom, and the object's
  // own file before either.
  ASSERT_TRUE(ini.Beneath({middle, bottom})) << ini.Failure();
  EXPECT_EQ(ini.Fetch(c.section, c.key), c.value);
  const std::string origin = c.origin;
  const std::string expected = origin == "top" ? top : origin == "middle" ? middle : origin == "bottom" ? bottom : "";
  EXPECT_EQ(ini.Origin(c.section, c.key), expected);
  EXPECT_EQ(ini.Path(), top);
}

// "low" exists only in section B, so asking for it in A must find nothing in any layer. The test
// names join section and key and have to be unique, with only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, IniLayers,
    ::testing::Values(LayerCase{"A", "both", "arriba", "top"}, LayerCase{"A", "onlytop", "t", "top"},
                      LayerCase{"A", "middle", "m", "middle"}, LayerCase{"A", "bottom", "b", "bottom"},
                      LayerCase{"b", "EMPTY", "", "top"},  // an empty value is a value
                      LayerCase{"B", "low", "medio", "middle"}, LayerCase{"A", "low", std::nullopt, ""},
                      LayerCase{"C", "both", std::nullopt, ""}),
    [](const auto& info) { return std::string(info.param.section) + "_" + info.param.key; });

// Writes and removals touch the upper file alone. A key set there covers the lower one, and
// removing it uncovers "abajo" again.
TEST_F(IniFile, FilesBeneathAreOnlyReadAndAMissingOneIsEmpty) {
  Write("[A]\nx=1\n");
  const auto lower = (folder_ / "lower.ini").string();
  std::ofstream(lower) << "[A]\ny=abajo\n";
  INIClass ini(path_);
  ASSERT_TRUE(ini.Beneath({(folder_ / "missing.ini").string(), lower}));
  EXPECT_EQ(ini.Fetch("A", "y"), "abajo");
  ASSERT_TRUE(ini.Update("A", "y", "arriba"));
  EXPECT_EQ(ini.Fetch("A", "y"), "arriba");
  EXPECT_EQ(Read(), "[A]\nx=1\ny=arriba\n");
  EXPECT_EQ(testsupport::ReadFile(lower), "[A]\ny=abajo\n");
  EXPECT_FALSE(fs::exists(folder_ / "missing.ini"));
  ASSERT_TRUE(ini.Remove("A", "y"));
  EXPECT_EQ(ini.Fetch("A", "y"), "abajo");  // the lower file shows through again
  // Keys lists only the object's own file: y can be fetched from the lower one but does not appear
  // here.
  EXPECT_EQ(ini.Keys("A"), std::vector<std::string>{"x"});
  // A reload reads the files beneath again, the missing one included.
  std::ofstream(lower, std::ios::trunc) << "[A]\ny=cambiado\n";
  std::ofstream(folder_ / "missing.ini") << "[A]\ny=aparecio\n";
  // The files beneath are held in memory too, so their new content stays unseen until the reload.
  EXPECT_EQ(ini.Fetch("A", "y"), "abajo");
  ASSERT_TRUE(ini.Reload());
  // Both lower files now hold y, and the one that was missing wins because it comes first in the
  // list.
  EXPECT_EQ(ini.Fetch("A", "y"), "aparecio");
  EXPECT_EQ(ini.Origin("A", "y"), (folder_ / "missing.ini").string());
}

// A missing file beneath is accepted, but one that exists and cannot be read fails the whole call.
TEST_F(IniFile, AnUnreadableFileBeneathKeepsNoneAndSaysWhich) {
  Write("[A]\nx=1\n");
  const auto lower = (folder_ / "lower.ini").string();
  std::ofstream(lower) << "[A]\ny=abajo\n";
  INIClass ini(path_);
  ASSERT_TRUE(ini.Beneath({lower}));
  // The folder in second place fails, and "lower" goes with it, even though the call before had
  // accepted it. The object is left with its own file, so y has neither value nor origin.
  EXPECT_FALSE(ini.Beneath({lower, folder_.string()}));
  EXPECT_NE(ini.Failure().find(folder_.string()), std::string::npos) << ini.Failure();
  EXPECT_EQ(ini.Fetch("A", "y"), std::nullopt);
  EXPECT_EQ(ini.Origin("A", "y"), "");
}
