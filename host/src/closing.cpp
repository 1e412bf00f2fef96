#include "closing.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace host::closing {
namespace {

volatile std::sig_atomic_t requested = 0;  // the signal's number
int pipeFds[2] = {-1, -1};

void OnSignal(int number) {
  if (requested != 0) ::_exit(128 + number);  // asked twice: at once
  requested = number;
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
}

bool Requested() { return requested != 0; }

int ExitCode() { return requested != 0 ? 128 + requested : 0; }

int Fd() { return pipeFds[0]; }

}  // namespace host::closing
