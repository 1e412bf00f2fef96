#include "terminal_guard.h"

#include <curses.h>
#include <signal.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace host::terminal_guard {
namespace {

// What the handlers use: filled before they are installed or while no signal can read them half
// written (the flags say when a part is ready), and only read in them.
int terminalFd = -1;
termios userSettings{};
bool haveUserSettings = false;
constexpr std::size_t Room = 256;
char leave[Room];   // cursor shown, keypad and mouse off, the alternate screen left
char enter[Room];   // the other way round
std::size_t leaveSize = 0;
std::size_t enterSize = 0;
std::atomic<bool> drawn{false};
struct sigaction savedStop {};
struct sigaction savedQuit {};
bool installed = false;

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    data += done;
    size -= static_cast<std::size_t>(done);
  }
}

void Append(char* buffer, std::size_t& size, const char* text) {
  if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return;
  const std::size_t length = std::strlen(text);
  if (size + length >= Room) return;
  std::memcpy(buffer + size, text, length);
  size += length;
}

void OnSignal(int number);

void Take(int number) {
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(number, &action, nullptr);
}

// Async-signal-safe throughout: termios calls, write, sigaction, sigprocmask and raise.
void OnSignal(int number) {
  const int savedErrno = errno;
  termios programSettings{};
  const bool havePrograms = ::tcgetattr(terminalFd, &programSettings) == 0;
  const bool screen = drawn.load();
  if (screen) WriteAll(terminalFd, leave, leaveSize);
  if (haveUserSettings) ::tcsetattr(terminalFd, TCSADRAIN, &userSettings);

  // The signal's own action now: a stop stops here, a quit ends the process.
  struct sigaction usual {};
  usual.sa_handler = SIG_DFL;
  sigemptyset(&usual.sa_mask);
  ::sigaction(number, &usual, nullptr);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, number);
  ::pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
  ::raise(number);

  // Continued (SIGCONT): the program's settings and its screen again.
  Take(number);
  if (havePrograms) ::tcsetattr(terminalFd, TCSADRAIN, &programSettings);
  if (screen) {
    WriteAll(terminalFd, enter, enterSize);
    // The display repaints the whole screen at a change of size: the screen came back empty.
    ::kill(::getpid(), SIGWINCH);
  }
  errno = savedErrno;
}

}  // namespace

void Install(int fd) {
  terminalFd = fd;
  haveUserSettings = ::tcgetattr(fd, &userSettings) == 0;
  ::sigaction(SIGTSTP, nullptr, &savedStop);
  ::sigaction(SIGQUIT, nullptr, &savedQuit);
  // A shell without job control starts the program with the stop ignored: it stays so.
  if (savedStop.sa_handler != SIG_IGN) Take(SIGTSTP);
  if (savedQuit.sa_handler != SIG_IGN) Take(SIGQUIT);
  installed = true;
}

void Drawn() {
  drawn.store(false);
  leaveSize = enterSize = 0;
  // From the terminal's own description, as the screen library sends them.
  Append(leave, leaveSize, tigetstr(const_cast<char*>("cnorm")));
  Append(leave, leaveSize, tigetstr(const_cast<char*>("rmkx")));
  // The mouse as the screen library switches it: the terminal's XM, else the plain X11 mode.
  const char* mouse = tigetstr(const_cast<char*>("XM"));
  const bool described = mouse != nullptr && mouse != reinterpret_cast<const char*>(-1);
  const char* keysOfMouse = tigetstr(const_cast<char*>("kmous"));
  const bool plain = !described && keysOfMouse != nullptr && keysOfMouse != reinterpret_cast<const char*>(-1);
  if (described) Append(leave, leaveSize, tiparm(mouse, 0));
  if (plain) Append(leave, leaveSize, "\033[?1000l");
  Append(leave, leaveSize, tigetstr(const_cast<char*>("rmcup")));
  Append(enter, enterSize, tigetstr(const_cast<char*>("smcup")));
  Append(enter, enterSize, tigetstr(const_cast<char*>("smkx")));
  if (described) Append(enter, enterSize, tiparm(mouse, 1));
  if (plain) Append(enter, enterSize, "\033[?1000h");
  drawn.store(true);
}

void Undrawn() {
  drawn.store(false);
}

void Uninstall() {
  if (!installed) return;
  Undrawn();
  ::sigaction(SIGTSTP, &savedStop, nullptr);
  ::sigaction(SIGQUIT, &savedQuit, nullptr);
  installed = false;
}

}  // namespace host::terminal_guard
