// What both measured programs share: a pseudo-terminal of 80x40 whose output is read and dropped,
// and the time taken, written on standard output in nanoseconds.
#pragma once

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace bench {

using Clock = std::chrono::steady_clock;

class Terminal {
 public:
  Terminal() {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 40;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
    const int master = master_;
    drain_ = std::thread([master] {
      char buffer[8192];
      for (;;) {
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, 100) < 0 || (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return;
        if ((fd.revents & POLLIN) != 0 && ::read(master, buffer, sizeof buffer) <= 0) return;
      }
    });
  }
  ~Terminal() {
    ::close(slave_);
    ::close(master_);
    drain_.join();
  }
  int Slave() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::thread drain_;
};

inline void Report(Clock::duration taken) {
  std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(taken).count()));
  std::fflush(stdout);
}

}  // namespace bench
