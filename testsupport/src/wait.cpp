/*
 * Puts bounds on waits, in two ways. Eventually polls on the caller's thread, while FinishesWithin
 * and Watchdog use a second thread, because a blocked call can be ended just by a `release` run
 * from elsewhere. Watchdog shares two flags with its thread under one mutex, and its destructor
 * disarms and joins it.
 */
#include "testsupport/wait.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace testsupport {

::testing::AssertionResult Eventually(const std::function<bool()>& condition, std::string_view what,
                                      std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  // The condition is tested before the clock, so it is tried at least once, even with a bound of
  // zero.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return ::testing::AssertionFailure() << "waited " << bound.count() << " ms for: " << what;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult FinishesWithin(const std::function<void()>& work, std::string_view what,
                                          std::chrono::milliseconds bound, const std::function<void()>& release) {
  std::promise<void> done;
  auto finished = done.get_future();
  // The thread uses this function's locals by reference, so both ways out join it first.
  std::thread runner([&] {
    work();
    done.set_value();
  });
  if (finished.wait_for(bound) == std::future_status::ready) {
    runner.join();
    return ::testing::AssertionSuccess();
  }
  release();
  runner.join();
  return ::testing::AssertionFailure() << "did not return within " << bound.count() << " ms: " << what;
}

Watchdog::Watchdog(std::string what, std::chrono::milliseconds bound, std::function<void()> release,
                   std::chrono::milliseconds grace)
    : what_(std::move(what)), bound_(bound), grace_(grace), release_(std::move(release)) {
  // Started in the body, when all the members the thread reads are constructed.
  watcher_ = std::thread([this] { Watch(); });
}

Watchdog::~Watchdog() {
  {
    // Set under the lock, so the change cannot fall between the watcher's test of the flag and its
    // sleep, where the notification would be lost.
    std::lock_guard lock(mutex_);
    armed_ = false;
  }
  disarmed_.notify_all();
  watcher_.join();
}

bool Watchdog::Fired() const {
  std::lock_guard lock(mutex_);
  return fired_;
}

void Watchdog::Watch() {
  std::unique_lock lock(mutex_);
  if (disarmed_.wait_for(lock, bound_, [this] { return !armed_; })) return;
  // The mutex stays held through `release`, so a release that called Fired would deadlock. The
  // grace wait after it gives the mutex up.
  fired_ = true;
  // Under the lock: the guarded wait cannot end, and its objects go, while `release` runs.
  if (release_) release_();
  if (disarmed_.wait_for(lock, grace_, [this] { return !armed_; })) return;
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::fprintf(stderr, "%s.%s: FAILED: waited %lld ms for: %s; it did not end when released either, so the tests end here\n",
               test != nullptr ? test->test_suite_name() : "?", test != nullptr ? test->name() : "?",
               static_cast<long long>(bound_.count()), what_.c_str());
  std::fflush(stderr);
  // Skips destructors and exit handlers, which could themselves hang on the blocked thread.
  std::_Exit(EXIT_FAILURE);
}

}  // namespace testsupport
