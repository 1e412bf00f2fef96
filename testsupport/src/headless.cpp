/*
 * Installs a headless display for a scope and, at its end, closes the leftover windows while that
 * display is still installed, then takes it away.
 */
#include "testsupport/headless.h"

#include "runtime/display.h"

namespace testsupport {

HeadlessScreen::HeadlessScreen() { rt::SetDisplay(display); }

HeadlessScreen::~HeadlessScreen() {
  CloseOpenWindows(*display);
  rt::SetDisplay(nullptr);
}

void CloseOpenWindows(rt::HeadlessDisplay& display, std::chrono::milliseconds bound) {
  for (const auto& window : display.OpenWindows()) {
    display.Close(window->id);
    EXPECT_TRUE(display.WaitForClosed(window->id, bound)) << "window " << window->name << " stayed open";
  }
}

}  // namespace testsupport
