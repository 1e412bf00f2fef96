#include "runtime/keys.h"

#include <gtest/gtest.h>

namespace {

// The function keys, their names and their codes as the suite's windows alert them.
struct FunctionKey {
  const char* name;
  rt::KeyCode code;
  rt::KeyCode constant;
};
constexpr FunctionKey FunctionKeys[] = {
    {"F1", 0x70, rt::Key::F1},  {"F2", 0x71, rt::Key::F2},   {"F3", 0x72, rt::Key::F3},   {"F4", 0x73, rt::Key::F4},
    {"F5", 0x74, rt::Key::F5},  {"F6", 0x75, rt::Key::F6},   {"F7", 0x76, rt::Key::F7},   {"F8", 0x77, rt::Key::F8},
    {"F9", 0x78, rt::Key::F9},  {"F10", 0x79, rt::Key::F10}, {"F11", 0x7A, rt::Key::F11}, {"F12", 0x7B, rt::Key::F12},
};

TEST(KeyNames, EveryFunctionKeyHasOneCodeAndOneName) {
  for (const auto& key : FunctionKeys) {
    EXPECT_EQ(key.constant, key.code) << key.name;
    EXPECT_EQ(rt::ParseKey(key.name), std::optional<rt::KeyCode>(key.code)) << key.name;
    EXPECT_EQ(rt::KeyName(key.code), key.name);
    EXPECT_EQ(rt::KeyName(rt::Key::Ctrl | rt::Key::Alt | rt::Key::Shift | key.code),
              std::string("Ctrl+Alt+Shift+") + key.name);
  }
  EXPECT_EQ(rt::ParseKey("shift+f6"), std::optional<rt::KeyCode>(rt::Key::Shift | 0x75));
  EXPECT_EQ(rt::ParseKey("F13"), std::nullopt);
  EXPECT_EQ(rt::ParseKey("F01x"), std::nullopt);
}

TEST(KeyNames, KeysWithoutANameAreWrittenAsTheirNumber) {
  EXPECT_EQ(rt::KeyName(rt::Key::Backspace), "8");
  EXPECT_EQ(rt::KeyName(rt::Key::Alt | rt::Key::Delete), "Alt+46");
  EXPECT_EQ(rt::KeyName(rt::Key::MouseLeft2), "MouseLeft2");
  EXPECT_EQ(rt::KeyName(rt::Key::Ctrl | 'Q'), "Ctrl+Q");
  EXPECT_EQ(rt::ParseKey("Backspace"), std::nullopt);
}

}  // namespace
