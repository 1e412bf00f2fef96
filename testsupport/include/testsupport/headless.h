// A headless display installed as the runtime's display for as long as a test needs it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "runtime/headless_display.h"

namespace testsupport {

// Installs its display when made; when it goes, closes the windows still open and removes it.
class HeadlessScreen {
 public:
  HeadlessScreen();
  ~HeadlessScreen();
  HeadlessScreen(const HeadlessScreen&) = delete;
  HeadlessScreen& operator=(const HeadlessScreen&) = delete;

  const std::shared_ptr<rt::HeadlessDisplay> display = std::make_shared<rt::HeadlessDisplay>();
};

// Closes every window still open and waits for each to close within `bound`; a window that stays
// open fails the test. A test that stopped early leaves its windows open: closing them ends their
// threads.
void CloseOpenWindows(rt::HeadlessDisplay& display,
                      std::chrono::milliseconds bound = rt::HeadlessDisplay::DefaultWait);

// A fixture whose `display` is the runtime's display from its construction to its end, so that
// a fixture built on it keeps SetUp and TearDown to itself.
template <class Base = ::testing::Test>
class WithHeadlessDisplay : public Base {
 protected:
  HeadlessScreen screen_;
  std::shared_ptr<rt::HeadlessDisplay> display = screen_.display;
};

using HeadlessDisplayTest = WithHeadlessDisplay<>;

}  // namespace testsupport
