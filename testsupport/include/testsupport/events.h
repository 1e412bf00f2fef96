// Bounded waits for a window's own loop, on the window's thread: a window that never hands out
// the event a test waits for fails the test naming it, instead of holding it in NextEvent.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string_view>

#include "runtime/window.h"

namespace testsupport {

// How long a test waits for an event that the test itself or a display on it has queued.
constexpr std::chrono::milliseconds EventBound = std::chrono::seconds(5);

// The event that a waiting test's watchdog posts to the window once the bound has passed; tests
// never take it as theirs.
constexpr rt::EventCode TimedOut = 0x7e57;

// Takes the window's next event (Window::NextEvent). Success when one arrives within `bound`; a
// failure naming `what` when the bound passes first or the window closes instead.
::testing::AssertionResult NextEvent(rt::Window& window, std::string_view what,
                                     std::chrono::milliseconds bound = EventBound);

// Takes events up to and with the first of `code`, handing each one before it to `each`. Success
// when that event arrives within `bound`, for the whole sequence.
::testing::AssertionResult EventsUntil(rt::Window& window, rt::EventCode code, std::string_view what,
                                       const std::function<void()>& each = {},
                                       std::chrono::milliseconds bound = EventBound);

// Success when NextEvent says the window is closed within `bound`; a failure naming the event it
// handed out instead, or the bound.
::testing::AssertionResult Closed(rt::Window& window, std::string_view what,
                                  std::chrono::milliseconds bound = EventBound);

}  // namespace testsupport
