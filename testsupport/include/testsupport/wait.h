// A bounded wait: a condition polled until it holds or its bound passes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string_view>

namespace testsupport {

// Success once `condition` holds; a failure naming `what` was awaited once `bound` has passed.
::testing::AssertionResult Eventually(const std::function<bool()>& condition, std::string_view what,
                                      std::chrono::milliseconds bound = std::chrono::seconds(10));

// Runs `work` on a thread of its own. Success when it returns within `bound`; else a failure
// naming `what`, after `release` (which must make a blocked `work` return) has run and the
// thread has ended, so that a call that blocks fails the test instead of holding it.
::testing::AssertionResult FinishesWithin(const std::function<void()>& work, std::string_view what,
                                          std::chrono::milliseconds bound, const std::function<void()>& release);

}  // namespace testsupport
