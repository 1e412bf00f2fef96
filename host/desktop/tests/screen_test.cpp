/*
 * Checks that the no-screen message stays on one line and names the `--headless` option.
 */
#include "screen.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(Screen, TheMessageIsOneLineAndPointsToHeadless) {
  const std::string message(host::desktop::NoScreenMessage);
  EXPECT_EQ(message.find('\n'), std::string::npos);
  EXPECT_NE(message.find("--headless"), std::string::npos);
}

}  // namespace
