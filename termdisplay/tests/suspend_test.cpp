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

class Session {
 public:
  Session() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(::grantpt(master_), 0);
    EXPECT_EQ(::unlockpt(master_), 0);
    const std::string slave = ::ptsname(master_);
    winsize size{24, 80, 0, 0};
    ::ioctl(master_, TIOCSWINSZ, &size);
    log_ = std::filesystem::temp_directory_path() / ("termdisplay-suspend-" + std::to_string(::getpid()) + ".log");
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args{self};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{std::string(ChildMark) + "=1", "TERM=xterm-256color", "LANG=C.UTF-8"};
    for (const char* kept : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
      if (const char* value = std::getenv(kept)) env.push_back(std::string(kept) + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string logPath = log_.string();
    int told[2];
    EXPECT_EQ(::pipe2(told, O_CLOEXEC), 0);
    leader_ = ::fork();
    if (leader_ == 0) {
      // The session's leader, as the shell: it waits for the program and exits with its code.
      ::setsid();
      const int tty = ::open(slave.c_str(), O_RDWR);
      if (tty < 0) ::_exit(120);
      const pid_t program = ::fork();
      if (program == 0) {
        ::setpgid(0, 0);
        ::signal(SIGTTOU, SIG_IGN);
        ::tcsetpgrp(tty, ::getpid());
        ::signal(SIGTTOU, SIG_DFL);
        ::dup2(tty, 0);
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(log, 1);
        ::dup2(log, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(121);
      }
      ::setpgid(program, program);
      [[maybe_unused]] const auto sent = ::write(told[1], &program, sizeof program);
      int status = 0;
      while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
      }
      ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    ::close(told[1]);
    EXPECT_EQ(::read(told[0], &program_, sizeof program_), static_cast<ssize_t>(sizeof program_));
    ::close(told[0]);
  }
  ~Session() {
    if (leader_ > 0 && !ended_) {
      ::kill(program_, SIGKILL);
      ::waitpid(leader_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    std::filesystem::remove(log_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  pid_t Program() const { return program_; }
  std::size_t Seen() const { return output_.size(); }
  // Reads what the program wrote until `text` shows after `from` (an offset into the output).
  ::testing::AssertionResult Shows(const std::string& text, std::size_t from = 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (output_.find(text, from) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{master_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1) {
        return ::testing::AssertionFailure() << "the terminal did not show \"" << text << "\" within 10 s: "
                                             << ::testing::PrintToString(output_.substr(from));
      }
      char block[4096];
      const auto got = ::read(master_, block, sizeof block);
      if (got <= 0) return ::testing::AssertionFailure() << "the terminal closed before \"" << text << "\"";
      output_.append(block, static_cast<std::size_t>(got));
    }
    return ::testing::AssertionSuccess();
  }
  void Type(const std::string& text) { EXPECT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size())); }
  // The line discipline's modes, which the program's terminal shares.
  termios Modes() const {
    termios now{};
    EXPECT_EQ(::tcgetattr(master_, &now), 0);
    return now;
  }
  bool Stopped() const {
    std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
    const std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = all.rfind(')');
    return close != std::string::npos && close + 2 < all.size() && all[close + 2] == 'T';
  }
  // The program's exit code once it is told to end, as its leader passed it on.
  int EndAndWait() {
    ::kill(program_, SIGUSR1);
    int status = -1;
    const bool ended = testsupport::Eventually(
        [&] {
          Drain();
          return ::waitpid(leader_, &status, WNOHANG) == leader_;
        },
        "the program to end when told");
    if (!ended) return -1;
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Drain() {
    pollfd ready{master_, POLLIN, 0};
    char block[4096];
    while (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0) {
      const auto got = ::read(master_, block, sizeof block);
      if (got <= 0) return;
      output_.append(block, static_cast<std::size_t>(got));
    }
  }
  std::string Log() const {
    std::ifstream in(log_);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  int master_ = -1;
  pid_t leader_ = -1;
  pid_t program_ = -1;
  bool ended_ = false;
  std::string output_;
  std::filesystem::path log_;
};

bool Cooked(const termios& modes) { return (modes.c_lflag & ECHO) != 0 && (modes.c_lflag & ICANON) != 0; }

// Ctrl+Z hands the window what was typed, gives the terminal back as the shell had it (its own
// screen, echo and lines) and stops the program; once it goes on, the display's modes come back
// and the whole screen is drawn again.
TEST(TermDisplaySuspend, CtrlZStopsTheProgramWithTheTerminalGivenBack) {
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
