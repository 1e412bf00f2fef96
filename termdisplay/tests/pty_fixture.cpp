/*
 * Runs a terminal display on a real pseudo-terminal inside the test process. The display reads and
 * writes the slave side, while a drain thread copies what arrives at the master side into output_,
 * guarded by outputMutex_ and announced through outputGrew_. Tests type into the master and drive
 * the display with StepUntil on their own thread, then look at its lines or at the raw bytes.
 */
#include "pty_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <stdexcept>

#include "runtime/display.h"

namespace termdisplay::testing {

termios PtyTerminal::Modes() const {
  termios modes{};
  EXPECT_EQ(::tcgetattr(slave_, &modes), 0);
  return modes;
}

std::string PtyTerminal::Output() const {
  std::lock_guard lock(outputMutex_);
  return output_;
}

bool PtyTerminal::OutputHas(std::size_t from, const std::string& text, std::chrono::milliseconds bound) const {
  std::unique_lock lock(outputMutex_);
  // The whole tail from `from` is searched again after each append, so text split between two
  // reads is still found. Bytes already there count at once, since the condition is tested before
  // sleeping.
  return outputGrew_.wait_for(lock, bound, [&] { return output_.size() >= from && output_.find(text, from) != std::string::npos; });
}

PtyTerminal::PtyTerminal(int columns, int lines, const char* type) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(lines);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
  // What the display writes is read and kept, so that the terminal never fills up.
  const int master = master_;
  drain_ = std::thread([this, master] {
    char buffer[4096];
    // The 100 ms poll bounds how long a set stop_ goes unnoticed, and so how long HangUp waits in
    // join.
    while (!stop_) {
      pollfd fd{master, POLLIN, 0};
      if (::poll(&fd, 1, 100) < 0) return;
      if ((fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return;
      if ((fd.revents & POLLIN) == 0) continue;
      const auto got = ::read(master, buffer, sizeof buffer);
      if (got <= 0) return;
      {
        // The lock ends before the notify, so a woken waiter doesn't run straight into a held
        // mutex.
        std::lock_guard lock(outputMutex_);
        output_.append(buffer, static_cast<std::size_t>(got));
      }
      outputGrew_.notify_all();
    }
  });
  display_ = std::make_shared<TermDisplay>(slave_, slave_, type);
  rt::SetDisplay(display_);
}

// The display is let go while slave_ is open and the drain still reads, so a last write can't
// block on a full terminal.
PtyTerminal::~PtyTerminal() {
  rt::SetDisplay(nullptr);
  display_->ReleaseWaiting();
  display_.reset();
  ::close(slave_);
  HangUp();
}

void PtyTerminal::HangUp() {
  if (master_ < 0) return;
  stop_ = true;
  // Joined before the close, so the thread never polls a descriptor number that is closed or
  // reused.
  drain_.join();
  ::close(master_);
  // Makes a second call return at once, as when the destructor follows a test's own HangUp.
  master_ = -1;
}

void PtyTerminal::Type(const std::string& bytes) {
  if (master_ < 0) throw std::runtime_error("the terminal has hung up");
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the bytes; the next one goes on from `done`.
    const auto written = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (written <= 0) throw std::runtime_error("write to the terminal");
    done += static_cast<std::size_t>(written);
  }
}

void PtyTerminal::Resize(int columns, int lines) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(lines);
  ::ioctl(master_, TIOCSWINSZ, &size);
  // The terminal is not this process's controlling terminal: the signal is sent here by hand.
  ::kill(::getpid(), SIGWINCH);
}

bool PtyTerminal::StepUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    display_->Step(std::chrono::milliseconds(20));
    // Tested before the deadline, so even a zero bound gets one step and one check.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

std::string PtyTerminal::Screen() {
  std::string text;
  for (const auto& line : display_->Lines()) text += "|" + line + "\n";
  return text;
}

std::vector<std::unique_ptr<testsupport::LiveWindow>> OpenInTurn(PtyTerminal& terminal,
                                                                 std::vector<rt::WindowLayout> layouts) {
  std::vector<std::unique_ptr<testsupport::LiveWindow>> windows;
  for (auto& layout : layouts) {
    // Copied first because the layout is moved from on the next line.
    const std::string caption = layout.caption;
    windows.push_back(std::make_unique<testsupport::LiveWindow>(std::move(layout)));
    const rt::WindowId id = windows.back()->Id();
    if (!terminal.StepUntil([&] { return terminal.Display().Active() == id; })) {
      ADD_FAILURE() << "the window \"" << caption << "\" never became the active one\n" << terminal.Screen();
      windows.clear();
      break;
    }
  }
  return windows;
}

bool ScreenHas(TermDisplay& display, const std::string& text) { return LineWith(display, text) >= 0; }

int LineWith(TermDisplay& display, const std::string& text) {
  const auto lines = display.Lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace termdisplay::testing
