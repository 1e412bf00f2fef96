#include "screen.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(Screen, TheMessageIsOneLineAndNamesBothModesWithoutAScreen) {
  const std::string message(host::desktop::NoScreenMessage);
  EXPECT_EQ(message.find('\n'), std::string::npos);
  EXPECT_NE(message.find("--terminal"), std::string::npos) << message;
  EXPECT_NE(message.find("--headless --script GUION"), std::string::npos) << message;
}

}  // namespace
