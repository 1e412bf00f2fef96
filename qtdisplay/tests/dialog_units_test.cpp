/*
 * Checks the arithmetic between dialog units and pixels, the fonts made from a layout's font
 * description, and the translation of key codes between the runtime and Qt. Most tests walk a
 * table of inputs and expected results, and print the failing input, since the loop alone would
 * not tell which row broke. Where a conversion has an inverse, both directions are checked against
 * each other, so a change to one side has to be matched on the other.
 */
#include "qtdisplay/dialog_units.h"

#include <gtest/gtest.h>

#include <QFontInfo>

#include "qtdisplay/qt_keys.h"

namespace qtdisplay {
namespace {

struct BaseCase {
  int width52;
  int lineHeight;
  DialogBase expected;
};

// baseX = (width of "A".."Z" "a".."z" + 26) / 52, baseY = the line height.
TEST(DialogUnits, BaseFromTheFiftyTwoLettersAndTheLineHeight) {
  // Adding 26, half of 52, turns the truncating division into rounding to the nearest pixel. The
  // rows 337 and 338 stand on either side of that step: 6.48 goes down to 6, 6.5 goes up to 7.
  // With no metrics at all, 26 / 52 gives 0, which is raised to 1.
  const BaseCase cases[] = {
      {312, 13, {6, 13}},   // 312 + 26 = 338, / 52 = 6.5 -> 6
      {337, 16, {6, 16}},   // 363 / 52 = 6.98 -> 6
      {338, 16, {7, 16}},   // 364 / 52 = 7
      {0, 0, {1, 1}},       // never below one pixel
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BaseFromMetrics(c.width52, c.lineHeight), c.expected) << c.width52 << " " << c.lineHeight;
  }
}

struct PixelCase {
  int units;
  DialogBase base;
  int x;
  int y;
};

// pixel x = x * baseX / 4, pixel y = y * baseY / 8.
TEST(DialogUnits, PixelsAreUnitsTimesTheBaseOverFourAndEight) {
  // The fraction is dropped, not rounded: 360.75 must give 360. Each row puts the same number of
  // units through both axes.
  const PixelCase cases[] = {
      {222, {6, 13}, 333, 360},  // 1332 / 4, 2886 / 8 = 360.75
      {362, {6, 13}, 543, 588},  // 2172 / 4, 4706 / 8 = 588.25
      {4, {7, 16}, 7, 8},
      {0, {7, 16}, 0, 0},
      {1, {5, 12}, 1, 1},        // 5 / 4, 12 / 8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PixelsX(c.units, c.base), c.x) << c.units;
    EXPECT_EQ(PixelsY(c.units, c.base), c.y) << c.units;
  }
}

TEST(DialogUnits, PixelsBackToUnitsGiveTheSamePixels) {
  for (const DialogBase base : {DialogBase{5, 12}, DialogBase{6, 13}, DialogBase{7, 16}, DialogBase{9, 21}}) {
    for (int units = 0; units <= 400; ++units) {
      // The way back cannot simply truncate. At base 6, 1 unit is 6 / 4 = 1 pixel, and 1 * 4 / 6
      // truncated would be 0 units, hence 0 pixels.
      ASSERT_EQ(PixelsX(UnitsX(PixelsX(units, base), base), base), PixelsX(units, base)) << units;
      ASSERT_EQ(PixelsY(UnitsY(PixelsY(units, base), base), base), PixelsY(units, base)) << units;
      // The unit itself comes back too, because every base here is wider than 4: each unit adds
      // more than one pixel, so no two units share a pixel count.
      ASSERT_EQ(UnitsX(PixelsX(units, base), base), units) << units << " at base " << base.x;
    }
  }
}

TEST(DialogUnits, APlaceKeepsADefaultSize) {
  // The default size is a marker, not a length, so it must come through unscaled while the
  // position is converted.
  const QRect place = PixelsOf({199, 18, rt::DefaultSize, rt::DefaultSize}, {6, 13});
  EXPECT_EQ(place.x(), 298);  // 199 * 6 / 4 = 298.5
  EXPECT_EQ(place.y(), 29);   // 18 * 13 / 8 = 29.25
  EXPECT_EQ(place.width(), rt::DefaultSize);
  EXPECT_EQ(place.height(), rt::DefaultSize);
}

// The faces the layouts name fall back to the metric-compatible fonts that the machine has.
TEST(DialogUnits, MissingFacesFallBackToLiberationSans) {
  InstallFontSubstitutions();
  for (const char* face : {"Arial", "MS Sans Serif"}) {
    // QFontInfo tells the family really used, while the QFont would only repeat the one asked for.
    // The test therefore depends on the fonts installed: Liberation Sans must be there and the
    // named faces must not.
    const QFont font = ToQFont({.face = face, .points = 8});
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Sans")) << face;
  }
}

TEST(DialogUnits, FontsKeepWeightSlantAndUnderline) {
  const QFont font = ToQFont({.face = "Arial", .points = 10, .weight = rt::FontWeightBold, .italic = true, .underline = true});
  EXPECT_EQ(font.pointSize(), 10);
  EXPECT_TRUE(font.bold());
  EXPECT_TRUE(font.italic());
  EXPECT_TRUE(font.underline());
  EXPECT_FALSE(ToQFont({.face = "Arial", .points = 8}).bold());
}

// An empty expected value means that the code has no Qt key.
struct KeyCase {
  rt::KeyCode code;
  std::optional<QKeyCombination> expected;
};

TEST(Keys, RuntimeCodesBecomeQtKeys) {
  // Letters are given by their upper-case character code. Mouse codes share the key code type but
  // are no keys, and an unknown high bit refuses the whole code instead of being ignored.
  const KeyCase cases[] = {
      {rt::Key::AltF11, QKeyCombination(Qt::AltModifier, Qt::Key_F11)},
      {rt::Key::AltF12, QKeyCombination(Qt::AltModifier, Qt::Key_F12)},
      {rt::Key::Esc, QKeyCombination(Qt::Key_Escape)},
      {rt::Key::Enter, QKeyCombination(Qt::Key_Return)},
      {rt::Key::Ctrl | 'E', QKeyCombination(Qt::ControlModifier, Qt::Key_E)},
      {rt::Key::Shift | rt::Key::F1, QKeyCombination(Qt::ShiftModifier, Qt::Key_F1)},
      {rt::Key::Down, QKeyCombination(Qt::Key_Down)},
      {rt::Key::MouseLeft, std::nullopt},
      {rt::Key::MouseLeft2, std::nullopt},
      {0x10000 | rt::Key::F1, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ToQtKey(c.code), c.expected) << c.code;
}

// Both sides know F1 to F24 and no further; a bit beside the three modifiers is no key.
TEST(Keys, FunctionKeysRunToF24EachWay) {
  // Counts on the function keys having consecutive codes: F1 + 23 is F24, and the next code is
  // already refused.
  constexpr rt::KeyCode F24 = rt::Key::F1 + 23;
  const KeyCase cases[] = {
      {F24, QKeyCombination(Qt::Key_F24)},
      {F24 + 1, std::nullopt},
      {rt::Key::Alt | F24, QKeyCombination(Qt::AltModifier, Qt::Key_F24)},
      {0x800 | rt::Key::F1, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ToQtKey(c.code), c.expected) << c.code;
  EXPECT_EQ(FromQtKey(QKeyCombination(Qt::Key_F24)), F24);
  // Qt does have an F25, so the way back needs its own upper limit.
  EXPECT_EQ(FromQtKey(QKeyCombination(Qt::Key_F25)), std::nullopt);
}

// Each modifier alone and with each other one, both ways, on keys of every kind: a modifier read
// as another, or lost, changes the key.
TEST(Keys, EachModifierIsItsOwnEachWay) {
  struct Modifiers {
    rt::KeyCode runtime;
    Qt::KeyboardModifiers qt;
  };
  const Modifiers modifiers[] = {
      {0, Qt::NoModifier},
      {rt::Key::Shift, Qt::ShiftModifier},
      {rt::Key::Ctrl, Qt::ControlModifier},
      {rt::Key::Alt, Qt::AltModifier},
      {rt::Key::Shift | rt::Key::Ctrl, Qt::ShiftModifier | Qt::ControlModifier},
      {rt::Key::Shift | rt::Key::Alt, Qt::ShiftModifier | Qt::AltModifier},
      {rt::Key::Ctrl | rt::Key::Alt, Qt::ControlModifier | Qt::AltModifier},
      {rt::Key::Shift | rt::Key::Ctrl | rt::Key::Alt, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier},
  };
  struct Base {
    rt::KeyCode runtime;
    Qt::Key qt;
  };
  // Crossed with the eight modifier sets, these eight keys give 64 codes, each translated both
  // ways. Letters and digits are tried at both ends of their ranges.
  const Base bases[] = {{'A', Qt::Key_A},           {'Z', Qt::Key_Z},         {'0', Qt::Key_0},
                        {'9', Qt::Key_9},           {rt::Key::F1 + 5, Qt::Key_F6}, {rt::Key::Tab, Qt::Key_Tab},
                        {rt::Key::Home, Qt::Key_Home}, {rt::Key::Delete, Qt::Key_Delete}};
  for (const auto& base : bases) {
    for (const auto& modifier : modifiers) {
      const rt::KeyCode code = base.runtime | modifier.runtime;
      const QKeyCombination combination(modifier.qt, base.qt);
      EXPECT_EQ(ToQtKey(code), std::optional(combination)) << std::hex << code;
      EXPECT_EQ(FromQtKey(combination), std::optional(code)) << std::hex << code;
    }
  }
  // The keypad's bit is no modifier of the runtime's: keypad Enter is Enter.
  EXPECT_EQ(FromQtKey(QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter)), std::optional<rt::KeyCode>(rt::Key::Enter));
  // Shift must survive when the keypad bit is dropped. Keypad Enter is checked in this direction
  // only, because the runtime's Enter goes back to Qt as Key_Return.
  EXPECT_EQ(FromQtKey(QKeyCombination(Qt::KeypadModifier | Qt::ShiftModifier, Qt::Key_Enter)),
            std::optional<rt::KeyCode>(rt::Key::Shift | rt::Key::Enter));
}

}  // namespace
}  // namespace qtdisplay
