// Joining a test's own thread within a bound. A thread still running at the bound is stuck in the
// code under test: the test binary stops there, naming what it waited for, rather than hang until
// the runner's timeout.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <utility>

class BoundedThread {
 public:
  template <class Body>
  BoundedThread(std::string what, Body body) : what_(std::move(what)) {
    std::promise<void> done;
    ended_ = done.get_future();
    thread_ = std::thread([body = std::move(body), done = std::move(done)]() mutable {
      body();
      done.set_value();
    });
  }
  BoundedThread(const BoundedThread&) = delete;
  BoundedThread& operator=(const BoundedThread&) = delete;
  ~BoundedThread() { Join(); }

  void Join(std::chrono::seconds bound = std::chrono::seconds(10)) {
    if (!thread_.joinable()) return;
    if (ended_.wait_for(bound) != std::future_status::ready) {
      std::fprintf(stderr, "espera agotada tras %lld s: %s no termino\n", static_cast<long long>(bound.count()),
                   what_.c_str());
      std::fflush(stderr);
      std::_Exit(EXIT_FAILURE);
    }
    thread_.join();
  }

 private:
  std::string what_;
  std::future<void> ended_;
  std::thread thread_;
};
