// Tests that act as the user through a headless display, installed for the test and dropped after.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "runtime/display.h"
#include "runtime/headless_display.h"

template <class Base = testing::Test>
class WithHeadlessDisplay : public Base {
 protected:
  void SetUp() override { rt::SetDisplay(display); }
  void TearDown() override {
    // A test that stopped early leaves its windows open; closing them ends their threads.
    for (const auto& window : display->OpenWindows()) {
      display->Close(window->id);
      display->WaitForClosed(window->id);
    }
    rt::SetDisplay(nullptr);
  }

  std::shared_ptr<rt::HeadlessDisplay> display = std::make_shared<rt::HeadlessDisplay>();
};
