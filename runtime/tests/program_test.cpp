/*
 * Exercises how the runtime splits a command line, finds the program it names, starts it without a
 * shell and collects its exit. Tests that start a child run a recorder program, in place or copied
 * into a scratch directory, and wait until the child is gone before they read what it wrote. The
 * fixture changes the current directory, PATH and the program folder, which belong to the whole
 * process, so these tests cannot overlap within one process.
 */
#include "runtime/program.h"
#include "runtime/secrets.h"

#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/files.h"
#include "testsupport/scratch.h"
#include "testsupport/wait.h"

namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

TEST(CommandLineSplit, SeparatesAtBlanksAndGroupsInQuotes) {
  struct Case {
    std::string_view line;
    Words words;
  };
  const Case cases[] = {
      {"", {}},
      {" \t  ", {}},
      {"prog", {"prog"}},
      {"prog a b", {"prog", "a", "b"}},
      {"  prog\t a  \t", {"prog", "a"}},
      {R"(prog "a b" c)", {"prog", "a b", "c"}},
      {"prog \"a\tb\"", {"prog", "a\tb"}},
      {R"(prog "")", {"prog", ""}},
      {R"(prog "" x "")", {"prog", "", "x", ""}},
      {R"(prog a""b)", {"prog", "ab"}},
      {R"(prog x"y z"w)", {"prog", "xy zw"}},
      {R"(prog \"a b\")", {"prog", "\"a", "b\""}},
      {R"(prog "say \"hi\" now")", {"prog", "say \"hi\" now"}},
      {R"(prog \"\")", {"prog", "\"\""}},
      {R"(prog a\b c:\dir\)", {"prog", "a\\b", "c:\\dir\\"}},
      {R"(prog "open ended)", {"prog", "open ended"}},
      {R"("/opt/my tools/prog" -x)", {"/opt/my tools/prog", "-x"}},
      {"prog ;touch x $(y) 'a b'", {"prog", ";touch", "x", "$(y)", "'a", "b'"}},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::SplitCommandLine(c.line), c.words) << "line: " << c.line;
}

// A temporary directory that is also the current directory, with PATH and the program folder
// put back afterwards.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the move, since afterwards the old directory could no longer be asked for.
    oldCwd_ = fs::current_path();
    fs::current_path(root_);
    // The text is copied because the pointer from getenv may not survive a later setenv. With PATH
    // unset the optional stays empty, which lets TearDown unset it again instead of leaving an
    // empty value.
    if (const char* path = std::getenv("PATH")) oldPath_ = path;
    oldFolder_ = rt::ProgramFolder();
  }

  void TearDown() override {
    // The process has to be out of the scratch directory before scratch_ is destroyed, which
    // happens after TearDown.
    fs::current_path(oldCwd_);
    if (oldPath_) {
      setenv("PATH", oldPath_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
    rt::SetProgramFolder(oldFolder_);
  }

  // A copy of the recorder at `relative` under the temporary directory.
  std::string Recorder(const std::string& relative, fs::perms mode = fs::perms::owner_all) {
    const auto path = root_ / relative;
    fs::create_directories(path.parent_path());
    // copy_file throws when the target exists, so a test can use each relative path only once. The
    // permissions call then replaces the whole mode: owner_read with owner_write gives a program
    // that is there but cannot be run.
    fs::copy_file(ARGV_RECORDER, path);
    fs::permissions(path, mode);
    return path.string();
  }

  std::string In(const std::string& relative) const { return (root_ / relative).string(); }

  static Words Recorded(const fs::path& file) { return testsupport::Lines(testsupport::ReadFile(file)); }

  // The child's exit is collected by the runtime's own thread, which signals nothing: poll until
  // the process, zombie included, is gone from /proc, and then make sure it was our child that
  // was collected rather than one still waiting to be.
  static ::testing::AssertionResult Reaped(pid_t pid) {
    const auto entry = fs::path("/proc") / std::to_string(pid);
    if (auto gone = testsupport::Eventually([&] { return !fs::exists(entry); },
                                            "process " + std::to_string(pid) + " to be collected");
        !gone) {
      return gone;
    }
    errno = 0;
    // WNOHANG keeps this from blocking. A result of 0 would mean a child still running, and the
    // pid itself a zombie that this very call had just collected; only -1 with ECHILD shows that
    // the runtime had already done it.
    if (waitpid(pid, nullptr, WNOHANG) != -1 || errno != ECHILD) {
      return ::testing::AssertionFailure() << "process " << pid << " was left to be collected";
    }
    return ::testing::AssertionSuccess();
  }

  testsupport::ScratchFolder scratch_{"rt-program"};
  // Initialised from scratch_, so it has to stay declared after it.
  const fs::path root_ = scratch_.Path();
  fs::path oldCwd_;
  std::optional<std::string> oldPath_;
  std::string oldFolder_;
};

TEST_F(ProgramTest, ShellTextsReachTheProgramAsPlainArguments) {
  struct Case {
    std::string tail;
    Words arguments;
  };
  // Each tail would make a shell create a file x, by touch or by redirection, or would be expanded
  // by it. Without a shell the pieces arrive as ordinary words, and $HOME and * stay as they are.
  const Case cases[] = {
      {";touch x", {";touch", "x"}},
      {"$(touch x)", {"$(touch", "x)"}},
      {"`touch x`", {"`touch", "x`"}},
      {"&& touch x", {"&&", "touch", "x"}},
      {"| touch x", {"|", "touch", "x"}},
      {"> x", {">", "x"}},
      {R"("two words" "" "say \"hi\"" $HOME *)", {"two words", "", "say \"hi\"", "$HOME", "*"}},
  };
  for (const auto& c : cases) {
    // The recorder's path is quoted so that a blank in it would not split it. out.txt is relative
    // and lands in root_ because the child starts in the test's current directory.
    const auto line = "\"" + std::string(ARGV_RECORDER) + "\" out.txt " + c.tail;
    const auto start = rt::RunProgram(line);
    ASSERT_TRUE(start.started) << line << ": errno " << start.error;
    // The recorder writes out.txt while it runs, so the file is complete only once the child has
    // ended.
    ASSERT_TRUE(Reaped(start.pid));

    Words expected{ARGV_RECORDER, "out.txt"};
    expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(Recorded(root_ / "out.txt"), expected) << line;
    EXPECT_FALSE(fs::exists(root_ / "x")) << line;
    // Removed so that the next case cannot pass on the output of this one.
    fs::remove(root_ / "out.txt");
  }
}

TEST_F(ProgramTest, FindsInTheProgramFolderThenOnPathButNeverInTheCurrentDirectory) {
  Recorder("folder/tool");
  Recorder("folder/sub/tool");
  Recorder("folder/plain", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(root_ / "folder/dir");
  Recorder("bin/tool");
  Recorder("bin/onpath");
  Recorder("bin/plain");
  Recorder("bin/dir");
  Recorder("here");       // in the current directory
  Recorder("rel/only");   // reachable only through a relative PATH entry
  // With bin at its absolute path, the entries are: empty, empty, ".", "rel", bin, empty. An empty
  // entry traditionally means the current directory, so "here" would be found if any of them, or
  // ".", were followed. Only bin, the one absolute entry, may give a result.
  setenv("PATH", ("::.:rel:" + In("bin") + ":").c_str(), 1);

  struct Case {
    bool withFolder;
    std::string name;
    std::string found;
  };
  // A bare name tries the program folder and then PATH. A name with a slash never goes to PATH, so
  // "bin/tool" is not found without a folder although root_/bin/tool exists under the current
  // directory. An absolute path skips both searches but must still be an executable file.
  const Case cases[] = {
      {true, "tool", In("folder/tool")},            // the program folder comes first
      {false, "tool", In("bin/tool")},
      {true, "onpath", In("bin/onpath")},
      {true, "plain", In("bin/plain")},             // not executable: on to PATH
      {true, "dir", In("bin/dir")},                 // a directory is no program
      {true, "here", ""},                           // "." on PATH is skipped
      {true, "only", ""},                           // so is a relative entry
      {true, "missing", ""},
      {true, "", ""},
      {true, "sub/tool", In("folder/sub/tool")},    // relative paths: the program folder only
      {true, "./here", ""},
      {false, "./here", ""},
      {false, "bin/tool", ""},
      {true, In("here"), In("here")},               // absolute paths are used as they are
      {true, In("folder/plain"), ""},
      {true, In("folder/dir"), ""},
  };
  for (const auto& c : cases) {
    rt::SetProgramFolder(c.withFolder ? In("folder") : "");
    EXPECT_EQ(rt::FindProgram(c.name), c.found) << "'" << c.name << "' with folder " << c.withFolder;
  }
}

TEST_F(ProgramTest, StartsFromTheProgramFolderOrPathWithArgv0AsWritten) {
  Recorder("folder/first");
  Recorder("bin/second");
  rt::SetProgramFolder(In("folder"));
  setenv("PATH", In("bin").c_str(), 1);

  struct Case {
    std::string line;
    Words recorded;
  };
  // argv[0] stays the word typed, "first", and not the full path under which the program was
  // found.
  const Case cases[] = {
      {"first out.txt a", {"first", "out.txt", "a"}},
      {"second out.txt \"b c\"", {"second", "out.txt", "b c"}},
  };
  for (const auto& c : cases) {
    const auto start = rt::RunProgram(c.line);
    ASSERT_TRUE(start.started) << c.line << ": errno " << start.error;
    EXPECT_GT(start.pid, 0);
    ASSERT_TRUE(Reaped(start.pid));
    // Both cases write the same out.txt, so this also relies on the recorder replacing the file
    // and not adding to it.
    EXPECT_EQ(Recorded(root_ / "out.txt"), c.recorded) << c.line;
  }
}

TEST_F(ProgramTest, AProgramThatCannotBeFoundIsNotStarted) {
  Recorder("here");
  rt::SetProgramFolder(In("folder"));
  // Both entries, "." and the empty one, stand for the current directory, where "here" does exist.
  // A blank line names no program and gives the same ENOENT as a missing one.
  setenv("PATH", ".:", 1);
  for (const std::string line : {"", "   ", "missing out.txt", "here out.txt", "./here out.txt"}) {
    const auto start = rt::RunProgram(line);
    EXPECT_FALSE(start.started) << "'" << line << "'";
    EXPECT_EQ(start.error, ENOENT) << "'" << line << "'";
  }
  EXPECT_FALSE(fs::exists(root_ / "out.txt"));
}

TEST_F(ProgramTest, AnExecutableTextIsNotHandedToAShell) {
  {
    // The inner block closes the stream before the start; Linux refuses with ETXTBSY to execute a
    // file that is still open for writing.
    std::ofstream script(root_ / "script");
    script << "touch x\n";
  }
  fs::permissions(root_ / "script", fs::perms::owner_all);
  const auto start = rt::RunProgram(In("script"));
  EXPECT_FALSE(start.started);
  // The text has no #! line, so the kernel rejects it with ENOEXEC. The execvp family answers that
  // by handing the file to /bin/sh, which would run touch and create x.
  EXPECT_EQ(start.error, ENOEXEC);
  EXPECT_FALSE(fs::exists(root_ / "x"));
}

TEST_F(ProgramTest, ChildrenStartedFromSeveralThreadsAreAllCollected) {
  Recorder("folder/rec");
  constexpr int threads = 4;
  constexpr int perThread = 4;
  // One vector for each thread, so the starters need no lock, and the main thread reads them only
  // after the joins.
  std::vector<pid_t> pids[threads];
  std::vector<std::thread> starters;
  for (int t = 0; t < threads; ++t) {
    starters.emplace_back([&, t] {
      for (int i = 0; i < perThread; ++i) {
        rt::SetProgramFolder(In("folder"));  // a setting another thread may read meanwhile
        // Each start gets its own output name, such as out-1-3.txt, so the sixteen children never
        // write to the same file.
        const auto start = rt::RunProgram("rec out-" + std::to_string(t) + "-" + std::to_string(i) + ".txt");
        if (start.started) pids[t].push_back(start.pid);
      }
    });
  }
  for (auto& starter : starters) starter.join();
  for (int t = 0; t < threads; ++t) {
    // A failed start is not asserted inside the thread; it shows here as a vector shorter than
    // perThread.
    ASSERT_EQ(pids[t].size(), static_cast<std::size_t>(perThread)) << "thread " << t;
    for (const auto pid : pids[t]) ASSERT_TRUE(Reaped(pid));
  }
}

TEST_F(ProgramTest, AFailedStartSaysWhatFailed) {
  Recorder("folder/plain", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(root_ / "folder/dir");
  Recorder("file");
  {
    std::ofstream script(root_ / "folder/orphan");
    script << "#!/nonexistent/interpreter\n";
  }
  fs::permissions(root_ / "folder/orphan", fs::perms::owner_all);
  rt::SetProgramFolder(In("folder"));
  // This directory does not exist, so PATH offers no second candidate and the fault met in the
  // program folder is the one reported.
  setenv("PATH", In("empty").c_str(), 1);

  struct Case {
    std::string line;
    int error;
  };
  // The kernel reports a missing script interpreter as ENOENT, the same as a missing program; the
  // expected ENOEXEC keeps the two apart. The explicit length 4 in the last row matters, since
  // without it the string would end at the NUL and lose its b.
  const Case cases[] = {
      {"missing", ENOENT},
      {In("missing"), ENOENT},
      {"dir", EISDIR},                 // a folder where the program should be
      {In("folder/dir"), EISDIR},
      {"plain", EACCES},               // there, but without the run bit
      {In("folder/plain"), EACCES},
      {"sub/plain", ENOENT},
      {In("file/x"), ENOTDIR},         // a file on the way
      {"orphan", ENOEXEC},             // its interpreter does not exist
      {In("file") + std::string(" a\0b", 4), EINVAL},  // a NUL would cut an argument short
  };
  for (const auto& c : cases) {
    const auto start = rt::RunProgram(c.line + " out.txt");
    EXPECT_FALSE(start.started) << c.line;
    EXPECT_EQ(start.error, c.error) << c.line << ": " << rt::ProgramStartFault(start.error);
  }
  EXPECT_FALSE(fs::exists(root_ / "out.txt"));
}

TEST(ProgramStartFault, SaysWhatEachErrorMeans) {
  struct Case {
    int error;
    std::string_view text;
  };
  // E2BIG stands for errors without a text of their own: they get the general sentence with the
  // number, which is 7 on Linux.
  const Case cases[] = {
      {ENOENT, "no se encuentra el programa"},
      {EISDIR, "el programa es una carpeta"},
      {EACCES, "no hay permiso para ejecutar el programa"},
      {ENOEXEC, "el programa no tiene un formato ejecutable o su interprete no existe"},
      {EINVAL, "la linea de orden tiene un caracter nulo"},
      {E2BIG, "no se pudo iniciar el programa (error 7)"},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::ProgramStartFault(c.error), c.text) << c.error;
}

TEST_F(ProgramTest, TheChildGetsOnlyTheStandardDescriptors) {
  Recorder("folder/rec");
  rt::SetProgramFolder(In("folder"));
  {
    std::ofstream secret(root_ / "private.txt");
    secret << "solo para el anfitrion\n";
  }
  // Without O_CLOEXEC this descriptor would pass through exec, so the runtime itself has to keep
  // it from the child.
  const int inherited = open((root_ / "private.txt").c_str(), O_RDONLY);  // no close-on-exec
  ASSERT_GE(inherited, 3);
  const auto start = rt::RunProgram("rec open.fds");
  // Closed only after the start, because a descriptor closed earlier could not have been inherited
  // and the test would prove nothing.
  close(inherited);
  ASSERT_TRUE(start.started) << start.error;
  ASSERT_TRUE(Reaped(start.pid));
  // The lines of this file are read as descriptor numbers, not as arguments.
  const auto lines = Recorded(root_ / "open.fds");
  for (const auto& line : lines) EXPECT_LE(std::stoi(line), 2) << "descriptor " << line << " reached the child";
}

TEST_F(ProgramTest, TheObserverHearsEachStartWithSecretsMasked) {
  Recorder("folder/rec");
  rt::SetProgramFolder(In("folder"));
  rt::AddSecret("hunter2");
  rt::AddSecret("dos partes");
  // Declared before the subscription whose callback refers to it, so that it outlives the
  // subscription.
  std::vector<std::pair<std::string, Words>> heard;
  auto hearing = rt::SubscribePrograms([&heard](const std::string& program, const Words& arguments) {
    heard.emplace_back(program, arguments);
  });
  struct Case {
    std::string line;
    bool started;
  };
  const Case cases[] = {
      {"rec out.txt JPEREZ,hunter2,S,EVAL,ACME", true},
      {"rec out.txt dos partes", true},  // a secret across two arguments
      {"missing JPEREZ,hunter2", false},  // not started: nothing to hear
  };
  for (const auto& c : cases) {
    const auto start = rt::RunProgram(c.line);
    ASSERT_EQ(start.started, c.started) << c.line;
    if (start.started) {
      ASSERT_TRUE(Reaped(start.pid));
    }
  }
  hearing.Release();
  // Secrets are registered for the whole process and would go on masking text in later tests.
  rt::RemoveSecret("hunter2");
  rt::RemoveSecret("dos partes");
  const std::string secret(rt::SecretMask);
  // The observer gets the resolved path, not the word typed. A secret inside one argument is
  // masked in place, but "dos partes" lies across two, and then each argument is masked whole,
  // out.txt included.
  const std::vector<std::pair<std::string, Words>> expected = {
      {In("folder/rec"), {"out.txt", "JPEREZ," + secret + ",S,EVAL,ACME"}},
      {In("folder/rec"), {secret, secret, secret}},
  };
  EXPECT_EQ(heard, expected);
  // This is the output of the second case, since the third started nothing that could overwrite
  // it. Masking touches only what the observer hears, never the child's argv.
  EXPECT_EQ(Recorded(root_ / "out.txt"), (Words{"rec", "out.txt", "dos", "partes"}));  // the program got it all
}

}  // namespace
