// The test support itself: what each test relies on it for.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/display.h"
#include "runtime/threads.h"
#include "runtime/window.h"
#include "testsupport/events.h"
#include "testsupport/files.h"
#include "testsupport/headless.h"
#include "testsupport/process.h"
#include "testsupport/rows.h"
#include "testsupport/scratch.h"
#include "testsupport/users_file.h"
#include "testsupport/wait.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Two folders with the same prefix are alive at once, so a name made from the prefix alone would
// collide. Their paths are copied out of the scope to be checked after both objects are gone.
TEST(ScratchFolder, IsAnEmptyFolderOfItsOwnRemovedWithAllItHolds) {
  fs::path first, second;
  {
    const testsupport::ScratchFolder a("prueba-soporte");
    const testsupport::ScratchFolder b("prueba-soporte");
    first = a.Path();
    second = b.Path();
    EXPECT_NE(first, second);
    for (const auto& folder : {first, second}) {
      ASSERT_TRUE(fs::is_directory(folder)) << folder;
      EXPECT_TRUE(fs::is_empty(folder)) << folder;
      EXPECT_EQ(folder.parent_path(), fs::temp_directory_path());
      // rfind with position 0 can match just at the start, so this is a "starts with" test; other
      // tests here use the same form.
      EXPECT_EQ(folder.filename().string().rfind("prueba-soporte-", 0), 0u) << folder;
    }
    EXPECT_EQ(a / "x.txt", first / "x.txt");
    // A nested folder with a file in it makes a removal that is not recursive fail the checks
    // below.
    fs::create_directories(a / "dentro" / "mas");
    testsupport::WriteFile(a / "dentro" / "mas" / "x.txt", "x");
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
}

TEST(Files, WriteReplacesTheWholeContentAndReadGivesItBackByteForByte) {
  const testsupport::ScratchFolder folder;
  const auto file = folder / "datos.bin";
  // The length is given because the text holds a null byte, where a plain C string would stop: 3 +
  // 1 + 3 + 2 + 4 = 13 bytes.
  const std::string bytes("uno\0dos\r\ntres", 13);
  testsupport::WriteFile(file, bytes);
  EXPECT_EQ(testsupport::ReadFile(file), bytes);
  // Shorter than the first content, so any of the old bytes left behind would show.
  testsupport::WriteFile(file, "corto");
  EXPECT_EQ(testsupport::ReadFile(file), "corto");
  EXPECT_EQ(testsupport::ReadFile(folder / "no-esta.txt"), "");
}

TEST(Files, AFileThatCannotBeWrittenFailsTheTest) {
  const testsupport::ScratchFolder folder;
  // The macro catches the failure and passes if there was exactly one, non-fatal and with this
  // text. The missing parent folder is what makes the write fail.
  EXPECT_NONFATAL_FAILURE(testsupport::WriteFile(folder / "no-hay" / "x.txt", "x"), "could not write");
}

TEST(Files, LinesCutAtNewlinesAndKeepEmptyOnes) {
  // A newline ends a line and does not begin another: "a\nb\n" gives two lines, "\n" gives one
  // empty line and the empty text gives none.
  const struct {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}}, {"a", {"a"}}, {"a\nb\n", {"a", "b"}}, {"a\n\nb", {"a", "", "b"}}, {"\n", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(testsupport::Lines(c.text), c.lines) << c.text;
}

TEST(UsersFile, HoldsOneLinePerUserWithAFreshArgon2idHashForItsOwnerAlone) {
  const testsupport::ScratchFolder folder;
  const auto file = folder / "usuarios.txt";
  // "ana" and "eva" share a password, so their hashes can be compared for separate salts. "luis"
  // and "eva" leave out group and company, which must still give their colons.
  testsupport::WriteUsersFile(file, {{"ana", "clave-a", "ADM", "ACME"}, {"luis", "clave-l"}, {"eva", "clave-a"}});
  // An exact comparison: one extra bit for the group or for others fails it.
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  const auto lines = testsupport::Lines(testsupport::ReadFile(file));
  ASSERT_EQ(lines.size(), 3u);
  const struct {
    const char* start;
    const char* password;
  } expected[] = {{"ana:ADM:ACME:", "clave-a"}, {"luis:::", "clave-l"}, {"eva:::", "clave-a"}};
  std::vector<std::string> hashes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string start = expected[i].start;
    ASSERT_EQ(lines[i].rfind(start, 0), 0u) << lines[i];
    const auto hash = lines[i].substr(start.size());
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
    // libsodium returns 0 for a match, so the right password must give 0 and a wrong one anything
    // else.
    EXPECT_EQ(crypto_pwhash_str_verify(hash.c_str(), expected[i].password, std::strlen(expected[i].password)), 0);
    EXPECT_NE(crypto_pwhash_str_verify(hash.c_str(), "otra", 4), 0);
    // At libsodium's least cost, which the host takes without asking for a new hash.
    EXPECT_EQ(crypto_pwhash_str_needs_rehash(hash.c_str(), crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN), 0);
    hashes.push_back(hash);
  }
  EXPECT_NE(hashes[0], hashes[2]);  // the same password, each with its own salt
  EXPECT_EQ(testsupport::UsersLine({"x", "y", "G", "C"}).rfind("x:G:C:$argon2id$", 0), 0u);
  EXPECT_EQ(testsupport::UsersLine({"x", "y"}).back(), '\n');
}

TEST(Eventually, HoldsAsSoonAsItsConditionDoesAndFailsNamingWhatItAwaited) {
  // The condition holds at the third call, and a count of exactly 3 shows that it is not called
  // again once it has held.
  int polls = 0;
  EXPECT_TRUE(testsupport::Eventually([&] { return ++polls == 3; }, "tres"));
  EXPECT_EQ(polls, 3);
  const auto before = std::chrono::steady_clock::now();
  const auto never = testsupport::Eventually([] { return false; }, "la cosa", 30ms);
  EXPECT_FALSE(never);
  // The time is checked from below alone, since a busy machine may take any amount longer.
  EXPECT_GE(std::chrono::steady_clock::now() - before, 30ms);
  EXPECT_STREQ(never.message(), "waited 30 ms for: la cosa");
}

// A call that returns in time passes without its release; one that blocks is released, ended and
// reported.
TEST(FinishesWithin, PassesAReturnAndReleasesAndReportsABlock) {
  bool released = false;
  EXPECT_TRUE(testsupport::FinishesWithin([] {}, "nada", 5s, [&] { released = true; }));
  EXPECT_FALSE(released);
  std::promise<void> gate;
  auto opened = gate.get_future();
  // The work blocks until the release fulfils `gate`. The release runs on this thread and the
  // worker is joined before the call returns, so `released` needs no lock and the locals outlive
  // their use.
  const auto blocked = testsupport::FinishesWithin([&] { opened.wait(); }, "la puerta", 30ms, [&] {
    released = true;
    gate.set_value();
  });
  EXPECT_FALSE(blocked);
  EXPECT_TRUE(released);
  EXPECT_STREQ(blocked.message(), "did not return within 30 ms: la puerta");
}

// A future in time passes without its release; one that is late is released and reported.
TEST(Ready, PassesAFutureInTimeAndReleasesALateOne) {
  bool released = false;
  std::promise<int> answered;
  // Fulfilled before the wait begins, so the future is ready at once and the 5 s are not spent.
  answered.set_value(7);
  auto inTime = answered.get_future();
  EXPECT_TRUE(testsupport::Ready(inTime, "nada", [&] { released = true; }, 5s));
  EXPECT_FALSE(released);
  std::promise<int> late;
  auto waiting = late.get_future();
  // Here the release runs on a watchdog's thread. Ready joins that thread before it returns, so
  // reading `released` afterwards is no race. The message must give the caller's 30 ms, not the
  // zero bound of the inner watchdog.
  const auto result = testsupport::Ready(waiting, "la respuesta", [&] {
    released = true;
    late.set_value(1);
  }, 30ms);
  EXPECT_FALSE(result);
  EXPECT_TRUE(released);
  EXPECT_STREQ(result.message(), "waited 30 ms for: la respuesta");
}

// A wait that its release does not end ends the test program, naming what it waited for.
TEST(WatchdogDeathTest, AWaitThatItsReleaseDoesNotEndEndsTheTests) {
  // This style starts the test program anew for the child instead of going on from a bare fork,
  // which is unreliable when other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process, whose exit code and error text are checked. The
  // temporary promise lives until the whole expression ends, so it is neither fulfilled nor broken
  // and the wait lasts until the watchdog exits, after 20 ms and 20 ms of grace.
  EXPECT_EXIT(
      {
        const testsupport::Watchdog watch("la salida", 20ms, [] {}, 20ms);
        std::promise<void>().get_future().wait();
      },
      ::testing::ExitedWithCode(EXIT_FAILURE), "waited 20 ms for: la salida; it did not end when released");
}

// A window's next event within the bound; none fails naming what was awaited, and the marker that
// ended that wait is no event of the next one.
TEST(WindowEvents, TheNextEventWithinTheBoundOrAFailureNamingIt) {
  // Declared before the window, so the display is installed first and is removed after the window
  // object has gone.
  const testsupport::HeadlessScreen screen;
  rt::Window window({.name = "Espera", .caption = "Espera", .at = {0, 0, 100, 40}});
  window.Open();
  // Opening the window queues an event of its own, which has to be taken first or the next wait
  // would find it.
  ASSERT_TRUE(testsupport::NextEvent(window, "la apertura"));
  EXPECT_EQ(window.CurrentEvent(), rt::Event::OpenWindow);
  const auto none = testsupport::NextEvent(window, "nada", 30ms);
  EXPECT_FALSE(none);
  EXPECT_STREQ(none.message(), "waited 30 ms for: nada");
  window.Post(1024);
  window.Post(1025);
  window.Post(1026);
  std::vector<rt::EventCode> before;
  // The callback gets 1024, the wait ends at 1025, and 1026 stays in the queue for the next wait.
  ASSERT_TRUE(testsupport::EventsUntil(window, 1025, "la 1025", [&] { before.push_back(window.CurrentEvent()); }));
  EXPECT_EQ(window.CurrentEvent(), 1025);
  EXPECT_EQ(before, std::vector<rt::EventCode>{1024});
  // This wait takes 1026, which does not match, and with no callback to run it goes on until its
  // own marker arrives.
  const auto missing = testsupport::EventsUntil(window, 1027, "la 1027", {}, 30ms);
  EXPECT_FALSE(missing) << "1026 is not 1027";
  EXPECT_STREQ(missing.message(), "waited 30 ms for: la 1027");
  // A marker left over by an earlier wait is passed over.
  rt::PostToWindow(window.Id(), rt::EventRecord{.code = testsupport::TimedOut, .window = window.Id(), .input = 0L});
  // The marker above carries 0, which no wait uses, and was posted before this event, so NextEvent
  // has to drop it to reach 1028.
  window.Post(1028);
  ASSERT_TRUE(testsupport::NextEvent(window, "la 1028"));
  EXPECT_EQ(window.CurrentEvent(), 1028);
  // The window is still open and has nothing queued, so this must end by the marker and not report
  // an event.
  const auto open = testsupport::Closed(window, "el cierre", 30ms);
  EXPECT_FALSE(open);
  EXPECT_STREQ(open.message(), "waited 30 ms for: el cierre");
  window.Close();
  EXPECT_TRUE(testsupport::Closed(window, "el cierre"));
  // A window already closed must fail by its own message, without spending the bound.
  const auto closed = testsupport::NextEvent(window, "otra");
  EXPECT_FALSE(closed);
  EXPECT_STREQ(closed.message(), "the window closed while the test waited for: otra");
}

TEST(Rows, TextsAndLevelsOfTheRowsInOrder) {
  // The levels mix a closed node (-1) with positive ones, so losing the sign or the order would
  // show.
  const rt::RowList rows{{.text = "Evaluacion", .level = -1}, {.text = "Planes", .level = 2}, {.text = "Ayuda", .level = 1}};
  EXPECT_EQ(testsupport::RowTexts(rows), (std::vector<std::string>{"Evaluacion", "Planes", "Ayuda"}));
  EXPECT_EQ(testsupport::Levels(rows), (std::vector<std::int32_t>{-1, 2, 1}));
  rt::ControlSnapshot list;
  list.rows = rows;
  EXPECT_EQ(testsupport::RowTexts(list), testsupport::RowTexts(rows));
  EXPECT_EQ(testsupport::Levels(list), testsupport::Levels(rows));
  EXPECT_TRUE(testsupport::Levels(rt::RowList{}).empty());
}

TEST(HeadlessScreen, IsTheDisplayWhileItLivesAndClosesTheWindowsLeftOpen) {
  // An assertion that stops the test, since a display left installed by another test would make
  // the later checks meaningless.
  ASSERT_EQ(rt::CurrentDisplay(), nullptr);
  // Kept outside the scope, because the thread's end is awaited after the screen has gone.
  rt::ThreadNumber owner = 0;
  {
    const testsupport::HeadlessScreen screen;
    EXPECT_EQ(rt::CurrentDisplay(), screen.display);
    std::promise<void> opened;
    owner = rt::Start([&opened] {
      rt::WindowLayout layout{.name = "Prueba001", .caption = "Prueba", .at = {0, 0, 100, 50}};
      rt::Window window(layout);
      window.Open();
      // Told after Open, so that the count of open windows below cannot be taken too early.
      opened.set_value();
      while (window.NextEvent()) {
        // The thread closes its window when asked, which makes NextEvent return false and lets the
        // thread end. The screen's destructor depends on that answer.
        if (window.CurrentEvent() == rt::Event::CloseWindow) window.Close();
      }
    }, 0);
    ASSERT_EQ(opened.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(screen.display->OpenWindows().size(), 1u);
  }
  EXPECT_EQ(rt::CurrentDisplay(), nullptr);
  EXPECT_TRUE(rt::WaitForEnd(owner, 10s)) << "the window left open was not closed";
}

using WithHeadlessDisplay = testsupport::HeadlessDisplayTest;

// TEST_F builds a class name from its fixture's name, so it needs a plain identifier; the alias
// above supplies one without the namespace.
TEST_F(WithHeadlessDisplay, InstallsItsDisplayForTheTestsLife) { EXPECT_EQ(rt::CurrentDisplay(), display); }

// The arguments after the program's name, which RunProgram puts in front itself.
std::vector<std::string> Shell(const std::string& command) { return {"-c", command}; }

TEST(RunProgram, GivesTheExitTheOutputAndTheErrorApart) {
  // In the second case the shell sends TERM, signal 15, to itself, so the exit code expected is
  // 128 + 15 = 143.
  const struct {
    const char* command;
    testsupport::ProgramInput with;
    std::vector<std::string> environment;
    int exitCode;
    const char* out;
    const char* err;
  } cases[] = {
      {"exit 3", {}, {}, 3, "", ""},
      {"kill -TERM $$", {}, {}, 128 + SIGTERM, "", ""},
      {"cat; echo fallo >&2", {.input = "entrada\n"}, {}, 0, "entrada\n", "fallo\n"},
      {"cat <&3", {.onFd3 = "clave"}, {}, 0, "clave", ""},
      {"echo \"$A,$B\"", {}, {"A=1", "B=dos"}, 0, "1,dos\n", ""},
      // Each stream is read to its own end, whichever ends first.
      {"echo antes; exec 1>&-; echo tarde >&2", {}, {}, 0, "antes\n", "tarde\n"},
      {"echo antes >&2; exec 2>&-; echo tarde", {}, {}, 0, "tarde\n", "antes\n"},
  };
  for (const auto& c : cases) {
    // Names the command in any failure, since all the cases fail at the same source lines.
    SCOPED_TRACE(c.command);
    const auto run = testsupport::RunProgram("/bin/sh", Shell(c.command), c.environment, c.with);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(RunProgram, TheEnvironmentIsExactlyTheOneGiven) {
  // `env` is started directly, because a shell in between might add variables of its own.
  const auto run = testsupport::RunProgram("/usr/bin/env", {}, {"SOLO=este"});
  EXPECT_EQ(run.out, "SOLO=este\n");
  ::setenv("SOPORTE_DE_PRUEBA", "si", 1);
  // Copied while the variable is set; it is removed again before any check, so it does not reach
  // the runs below.
  const auto current = testsupport::CurrentEnvironment();
  ::unsetenv("SOPORTE_DE_PRUEBA");
  EXPECT_NE(std::find(current.begin(), current.end(), "SOPORTE_DE_PRUEBA=si"), current.end());
  const auto all = testsupport::RunProgram("/usr/bin/env", {}, testsupport::CurrentEnvironment());
  for (const auto& variable : testsupport::CurrentEnvironment()) {
    // The newline closes the match: without it "A=1" would also be found in "A=12".
    EXPECT_NE(all.out.find(variable + "\n"), std::string::npos) << variable;
  }
}

TEST(RunProgram, MeanwhileRunsWhileTheProgramDoes) {
  // Stays 0 if `meanwhile` does not run, which the check after the run would catch.
  pid_t seen = 0;
  // The input held open: the program waits in its read until it is killed, however slow the machine.
  const auto run = testsupport::RunProgram("/bin/sh", Shell("echo listo; read nada"), {},
                                           {.meanwhile = [&seen](pid_t program, int) {
                                             seen = program;
                                             ::kill(program, SIGKILL);
                                           },
                                            .holdInput = true});
  EXPECT_GT(seen, 0);
  EXPECT_EQ(run.exitCode, 128 + SIGKILL);
}

TEST(RunProgram, AProgramPastItsBoundIsKilledAndFailsTheTest) {
  // A pipe nobody writes to: opening it to read waits for ever.
  const testsupport::ScratchFolder folder;
  ASSERT_EQ(::mkfifo((folder / "tuberia").c_str(), 0600), 0);
  // Declared outside the macro, which runs its statement within this function, so the result can
  // still be checked after the expected failure.
  testsupport::ProgramRun run;
  EXPECT_NONFATAL_FAILURE(
      run = testsupport::RunProgram("/bin/sh", Shell("read nada < '" + (folder / "tuberia").string() + "'"), {},
                                    {.bound = 1s}),
      "did not end within 1 s");
  EXPECT_EQ(run.exitCode, 128 + SIGKILL);
}

TEST(RunProgram, ASanitizersReportOrAProgramThatDoesNotStartFailsTheTest) {
  // The shell itself succeeds, so the failure comes from its error text. That text matches one of
  // the two patterns searched for, giving the single failure the macro requires.
  EXPECT_NONFATAL_FAILURE(testsupport::RunProgram("/bin/sh", Shell("echo 'runtime error: x' >&2"), {}),
                          "runtime error: x");
  EXPECT_NONFATAL_FAILURE(testsupport::RunProgram("/no/hay/programa", {}, {}), "did not start");
}

std::ptrdiff_t OpenDescriptors() {
  // The listing's own descriptor is counted as well, but in both counts, so it cancels out when
  // they are compared.
  return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
}

TEST(RunProgram, LeavesNoDescriptorOfItsOwnOpen) {
  const auto before = OpenDescriptors();
  EXPECT_EQ(testsupport::RunProgram("/bin/sh", Shell("cat"), {}, {.input = "x"}).out, "x");
  // The first `cat` ends at the end of standard input and the second then reads descriptor 3,
  // hence "xy".
  EXPECT_EQ(testsupport::RunProgram("/bin/sh", Shell("cat; cat <&3"), {}, {.input = "x", .onFd3 = "y"}).out, "xy");
  // With both an input and a third descriptor given, the early return has the most pipe ends to
  // close.
  EXPECT_NONFATAL_FAILURE(testsupport::RunProgram("/no/hay/programa", {}, {}, {.input = "x", .onFd3 = "y"}),
                          "did not start");
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
