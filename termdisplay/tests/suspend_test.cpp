// Ctrl+Z at a terminal with job control: the display in the foreground of a session whose leader
// stays, as a shell runs it. This test binary runs itself again as that program (the child test
// at the top), so that a real stop stops only it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/display.h"
#include "termdisplay/term_display.h"
#include "testsupport/job_terminal.h"
#include "testsupport/live_window.h"
#include "testsupport/wait.h"

namespace termdisplay::testing {
namespace {

constexpr const char* ChildMark = "TERMDISPLAY_SUSPEND_CHILD";
constexpr const char* LeaveScreen = "\x1b[?1049l";
constexpr const char* EnterScreen = "\x1b[?1049h";

rt::WindowLayout EntryWindow() {
  rt::WindowLayout layout;
  layout.caption = "Suspendida";
  layout.at = {rt::DefaultSize, rt::DefaultSize, 200, 60};
  layout.controls = {{.no = 1, .name = "?Texto", .kind = rt::ControlKind::Entry, .at = {8, 8, 100, 10}},
                     {.no = 2, .name = "?Cerrar", .kind = rt::ControlKind::Button, .at = {8, 30, 50, 14}, .text = "Cerrar"}};
  return layout;
}

volatile sig_atomic_t told = 0;

// Exit codes of the program at the terminal.
constexpr int ReachedTheWindow = 0, NeverTold = 3, NeverReachedTheWindow = 4;

// The program at the terminal, when this binary is started for it: a window with an entry, until
// SIGUSR1 tells it to end; it ends saying whether what was typed reached the window without any
// key after the Ctrl+Z. It runs before the tests would, and only then.
int RunAtTheTerminal() {
  ::signal(SIGUSR1, [](int) { told = 1; });
  const auto display = std::make_shared<TermDisplay>(0, 0, "xterm-256color");
  rt::SetDisplay(display);
  int code = NeverTold;
  {
    testsupport::LiveWindow window(EntryWindow());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (told == 0 && std::chrono::steady_clock::now() < deadline) display->Step(std::chrono::milliseconds(50));
    display->End();
    if (told != 0) {
      const bool reached = window.FirstEvent([](const testsupport::Seen& seen) {
        const auto* text = std::get_if<std::string>(&seen.input);
        return text != nullptr && *text == "plan";
      }).has_value();
      code = reached ? ReachedTheWindow : NeverReachedTheWindow;
    }
  }
  rt::SetDisplay(nullptr);
  return code;
}

[[maybe_unused]] const bool childRan = std::getenv(ChildMark) != nullptr && (std::_Exit(RunAtTheTerminal()), true);

// This binary again, as the program at the terminal; its output goes to a log of its own.
class Session : public testsupport::JobAtTerminal {
 public:
  Session() : JobAtTerminal({Self()}, Environment(), {.log = LogPath()}) {}
  ~Session() { std::filesystem::remove(LogPath()); }
  std::size_t Seen() const { return Output().size(); }
  // The program's exit code once it is told to end.
  int EndAndWait() {
    ::kill(Program(), SIGUSR1);
    return Wait(std::chrono::seconds(10));
  }
  std::string Log() const {
    std::ifstream in(LogPath());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  static std::string Self() { return std::filesystem::read_symlink("/proc/self/exe").string(); }
  static std::vector<std::string> Environment() {
    std::vector<std::string> env{std::string(ChildMark) + "=1", "TERM=xterm-256color", "LANG=C.UTF-8"};
    for (const char* kept : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
      if (const char* value = std::getenv(kept)) env.push_back(std::string(kept) + "=" + value);
    }
    return env;
  }
  static std::filesystem::path LogPath() {
    return std::filesystem::temp_directory_path() / ("termdisplay-suspend-" + std::to_string(::getpid()) + ".log");
  }
};

bool Cooked(const termios& modes) { return (modes.c_lflag & ECHO) != 0 && (modes.c_lflag & ICANON) != 0; }

// Ctrl+Z hands the window what was typed, gives the terminal back as the shell had it (its own
// screen, echo and lines) and stops the program; once it goes on, the display's modes come back
// and the whole screen is drawn again.
TEST(TermDisplaySuspend, CtrlZStopsTheProgramWithTheTerminalGivenBack) {
#ifdef __SANITIZE_THREAD__
  // The terminal library's own stop handler leaves errno changed, which the thread sanitizer
  // reports in the program at the terminal; the other builds run this test.
  GTEST_SKIP() << "the thread sanitizer reports the terminal library's stop handler";
#endif
  Session session;
  ASSERT_TRUE(session.Shows("Suspendida")) << session.Log();
  ASSERT_TRUE(testsupport::Eventually([&] { return !Cooked(session.Modes()); }, "the display's raw modes"));
  std::size_t from = session.Seen();
  session.Type("plan");
  ASSERT_TRUE(session.Shows("plan", from)) << session.Log();
  from = session.Seen();
  session.Type("\x1a");
  ASSERT_TRUE(testsupport::Eventually([&] { return session.Stopped(); }, "the program to stop")) << session.Log();
  EXPECT_TRUE(session.Shows(LeaveScreen, from)) << "the terminal's own screen is not back";
  EXPECT_TRUE(Cooked(session.Modes())) << "stopped with the terminal raw";
  from = session.Seen();
  ::kill(session.Program(), SIGCONT);
  ASSERT_TRUE(testsupport::Eventually([&] { return !session.Stopped(); }, "the program to go on"));
  EXPECT_TRUE(session.Shows(EnterScreen, from));
  EXPECT_TRUE(session.Shows("Suspendida", from)) << "the screen is not drawn again";
  EXPECT_TRUE(session.Shows("plan", from)) << "the entry is not drawn again";
  EXPECT_TRUE(testsupport::Eventually([&] { return !Cooked(session.Modes()); }, "the display's own modes again"));
  const int code = session.EndAndWait();
  EXPECT_NE(code, NeverReachedTheWindow) << "the text typed before Ctrl+Z never reached the window";
  EXPECT_EQ(code, ReachedTheWindow) << session.Log();
}

}  // namespace
}  // namespace termdisplay::testing
