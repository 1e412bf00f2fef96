/*
 * Polls a condition with a millisecond's sleep between tries, on a clock that never goes back. The
 * condition is tried before the deadline is looked at, so it runs at least once even with a bound
 * of zero.
 */
#include "testsupport/wait.h"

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

}  // namespace testsupport
