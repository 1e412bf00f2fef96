#include "testsupport/wait.h"

#include <future>
#include <thread>

namespace testsupport {

::testing::AssertionResult Eventually(const std::function<bool()>& condition, std::string_view what,
                                      std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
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

}  // namespace testsupport
