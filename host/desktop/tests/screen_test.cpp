#include "screen.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct ScreenCase {
  const char* name;
  const char* display;
  const char* wayland;
  const char* platform;
  bool expected;
};

class Screen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(Screen, FromTheEnvironment) {
  const auto& c = GetParam();
  EXPECT_EQ(host::desktop::HasScreen(c.display, c.wayland, c.platform), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Environments, Screen,
                         ::testing::Values(ScreenCase{"Nothing", nullptr, nullptr, nullptr, false},
                                           ScreenCase{"EmptyValues", "", "", "", false},
                                           ScreenCase{"X", ":99", nullptr, nullptr, true},
                                           ScreenCase{"Wayland", nullptr, "wayland-0", nullptr, true},
                                           ScreenCase{"Offscreen", nullptr, nullptr, "offscreen", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Screen, TheMessageIsOneLineAndPointsToHeadless) {
  const std::string message(host::desktop::NoScreenMessage);
  EXPECT_EQ(message.find('\n'), std::string::npos);
  EXPECT_NE(message.find("--headless"), std::string::npos);
}

}  // namespace
