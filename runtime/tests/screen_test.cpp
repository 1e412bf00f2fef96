/*
 * Checks when the runtime considers that a screen is available, once from values passed in and
 * once from the process environment. Both suites run over the same table, so the two forms of
 * HasScreen have to agree in each case.
 */
#include "runtime/screen.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

struct ScreenCase {
  const char* name;
  bool expected;
  // In these three fields nullptr means the variable is not set, which the table keeps apart from
  // set but empty.
  const char* display;
  const char* wayland;
  const char* platform;
};

// An X or Wayland display, or a Qt platform chosen explicitly; an empty value is no value.
constexpr ScreenCase ScreenCases[] = {
    {"Nothing", false, nullptr, nullptr, nullptr},
    {"EmptyValues", false, "", "", ""},
    {"X", true, ":99", nullptr, nullptr},
    {"XOtherNumber", true, ":0", "", ""},
    {"Wayland", true, nullptr, "wayland-0", nullptr},
    {"WaylandBesideAnEmptyX", true, "", "wayland-0", nullptr},
    {"Offscreen", true, nullptr, nullptr, "offscreen"},
    {"PlatformBesideEmptyDisplays", true, "", "", "xcb"},
    {"All", true, ":1", "wayland-1", "offscreen"},
};

class Screen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(Screen, FromTheValues) {
  const auto& c = GetParam();
  EXPECT_EQ(rt::HasScreen(c.display, c.wayland, c.platform), c.expected);
}

// The same values read from the process's environment, under the variables' own names.
class ScreenEnvironment : public ::testing::TestWithParam<ScreenCase> {
 protected:
  static constexpr const char* Names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

  void SetUp() override {
    for (std::size_t i = 0; i < 3; ++i) {
      const char* value = std::getenv(Names[i]);
      // Copied, because the text behind getenv's pointer may change once the test sets the
      // variable.
      if (value != nullptr) saved_[i] = value;
    }
  }
  void TearDown() override {
    // A variable that was unset before is unset again, not left empty.
    for (std::size_t i = 0; i < 3; ++i) Put(Names[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }
  static void Put(const char* name, const char* value) {
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }

 private:
  std::optional<std::string> saved_[3];
};

TEST_P(ScreenEnvironment, FromTheProcessEnvironment) {
  const auto& c = GetParam();
  // All three are set or unset in each case, so a display on the machine running the tests cannot
  // affect the result.
  Put("DISPLAY", c.display);
  Put("WAYLAND_DISPLAY", c.wayland);
  Put("QT_QPA_PLATFORM", c.platform);
  EXPECT_EQ(rt::HasScreen(), c.expected);
}

// GoogleTest needs unique names of letters and digits here, so the table's names must keep to
// that.
const auto CaseName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Environments, Screen, ::testing::ValuesIn(ScreenCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Environments, ScreenEnvironment, ::testing::ValuesIn(ScreenCases), CaseName);

}  // namespace
