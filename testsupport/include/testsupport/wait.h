// A bounded wait: a condition polled until it holds or its bound passes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace testsupport {

// Success once `condition` holds; a failure naming `what` was awaited once `bound` has passed.
::testing::AssertionResult Eventually(const std::function<bool()>& condition, std::string_view what,
                                      std::chrono::milliseconds bound = std::chrono::seconds(10));

// Runs `work` on a thread of its own. Success when it returns within `bound`; else a failure
// naming `what`, after `release` (which must make a blocked `work` return) has run and the
// thread has ended, so that a call that blocks fails the test instead of holding it.
::testing::AssertionResult FinishesWithin(const std::function<void()>& work, std::string_view what,
                                          std::chrono::milliseconds bound, const std::function<void()>& release);

// Guards a wait that the test cannot bound itself (a call that blocks). Once `bound` has passed
// while it is armed it runs `release`, which must end the wait; a wait still not over `grace`
// later ends the test program with a message naming `what`, since nothing else can get the
// blocked thread back. Disarmed when it goes.
class Watchdog {
 public:
  Watchdog(std::string what, std::chrono::milliseconds bound, std::function<void()> release,
           std::chrono::milliseconds grace = std::chrono::seconds(5));
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Whether the bound passed and `release` ran.
  bool Fired() const;

 private:
  void Watch();

  const std::string what_;
  const std::chrono::milliseconds bound_;
  const std::chrono::milliseconds grace_;
  const std::function<void()> release_;
  mutable std::mutex mutex_;
  std::condition_variable disarmed_;
  bool armed_ = true;
  bool fired_ = false;
  std::thread watcher_;
};

// Waits up to `bound` for `future`. Success when it is ready by then; else `release` (which must
// make it ready, so that its thread can be joined) runs and the failure names `what`. A future
// that not even `release` makes ready ends the test program (see Watchdog).
template <class T>
::testing::AssertionResult Ready(std::future<T>& future, std::string_view what, const std::function<void()>& release,
                                 std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  if (future.wait_for(bound) == std::future_status::ready) return ::testing::AssertionSuccess();
  {
    Watchdog watch(std::string(what) + " (released)", std::chrono::milliseconds(0), release);
    future.wait();
  }
  return ::testing::AssertionFailure() << "waited " << bound.count() << " ms for: " << what;
}

}  // namespace testsupport
