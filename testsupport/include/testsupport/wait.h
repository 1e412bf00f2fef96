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

}  // namespace testsupport
