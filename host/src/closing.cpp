#include "closing.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "runtime/events.h"

namespace host::closing {
namespace {

// The signal's number. Any thread may take the signal while others read it: an atomic that needs
// no lock is both safe in a handler and free of data races.
std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free);
int pipeFds[2] = {-1, -1};

void OnSignal(int number) {
  int none = 0;
  if (!requested.compare_exchange_strong(none, number)) ::_exit(128 + number);  // asked twice: at once
  if (pipeFds[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(pipeFds[1], &byte, 1);
  }
}

}  // namespace

void Install() {
  if (pipeFds[0] < 0 && ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) pipeFds[0] = pipeFds[1] = -1;
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a read or a write under way goes on
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  // A terminal that hangs up ends the session as SIGTERM does (129).
  ::sigaction(SIGHUP, &action, nullptr);
}

bool Requested() { return requested != 0; }

int ExitCode() {
  const int number = requested;
  return number != 0 ? 128 + number : 0;
}

int Fd() { return pipeFds[0]; }

bool AwaitReadable(int fd) {
  for (;;) {
    if (Requested()) return false;
    pollfd waits[2] = {{fd, POLLIN, 0}, {pipeFds[0], POLLIN, 0}};
    const int ready = ::poll(waits, 2, -1);
    if (Requested()) return false;
    if (ready < 0 && errno == EINTR) continue;
    // A descriptor that cannot be polled is read as it is; the read says what is wrong.
    if (ready < 0 || waits[0].revents != 0) return true;
  }
}

Idle WaitUntilIdle(std::chrono::milliseconds bound) {
  // The runtime's wait is on a condition that a signal handler cannot wake: it is taken in slices,
  // so a request to close is seen within one of them.
  constexpr std::chrono::milliseconds Slice(20);
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (rt::WaitUntilIdle(std::clamp(left, std::chrono::milliseconds(0), Slice))) return Idle::Reached;
    if (Requested()) return Idle::Closing;
    if (left <= Slice) return Idle::TimedOut;
  }
}

}  // namespace host::closing
