// The rules that need no terminal: cells from dialog units, colours, accelerators, texts, keys.
#include <ncurses.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../src/curses_keys.h"
#include "../src/display_impl.h"
#include "termdisplay/cells.h"

namespace termdisplay {
namespace {

// One row of a table-driven test: the input rectangle in dialog units and the cells it must cover,
// both ordered left, top, width, height. The text names the row when it fails.
struct CellsCase {
  const char* what;
  rt::Rect at;
  Cells cells;
};

// Four units a column, eight a line; the menu's own controls.
TEST(Cells, FromDialogUnitsFourAColumnEightALine) {
  // Sizes come from the converted edges, not from the size alone. For ?Button7, 87 / 4 gives
  // column 21 and its right edge (87 + 77) / 4 gives 41, so it is 20 wide, although 77 / 4 alone
  // would give 19. This is how ?Button8 ends exactly at column 21. A size that comes out as 0
  // becomes 1, and DefaultSize passes through unconverted.
  const CellsCase cases[] = {
      {"the tree ?List1", {4, 61, 215, 300}, {1, 7, 53, 38}},
      {"?Button7, two lines tall", {87, 30, 77, 14}, {21, 3, 20, 2}},
      {"?Button8, ending where ?Button7 starts", {13, 30, 73, 14}, {3, 3, 18, 2}},
      {"the search entry, narrower than a line", {7, 18, 14, 10}, {1, 2, 4, 1}},
      {"a check box that sizes itself", {199, 18, rt::DefaultSize, rt::DefaultSize}, {49, 2, rt::DefaultSize, rt::DefaultSize}},
      {"less than a cell still covers one", {8, 16, 2, 3}, {2, 2, 1, 1}},
      {"exactly on cell edges", {40, 80, 40, 80}, {10, 10, 10, 10}},
  };
  // EXPECT_EQ does not stop the loop, so one run reports every failing row.
  for (const auto& c : cases) EXPECT_EQ(CellsOf(c.at), c.cells) << c.what;
  // The way back is a plain multiplication: 80 * 4 and 22 * 8.
  EXPECT_EQ(UnitsOfColumns(80), 320);
  EXPECT_EQ(UnitsOfLines(22), 176);
}

struct ColourCase {
  const char* what;
  rt::Colour colour;
  int terminalColours;
  // Palette index, or -1 when no colour is to be set.
  int expected;
};

// The expected numbers are the xterm palette's: cube levels 0, 95, 135, 175, 215, 255 at
// 16 + 36 r + 6 g + b, greys 8 + 10 i at 232 + i, and the eight basic colours.
TEST(Cells, NearestTerminalColour) {
  // Each channel goes to its closest level: 175, 200, 226 becomes 175, 215, 215, so 16 + 36 * 3 +
  // 6 * 4 + 4 = 152. Grey 200 takes the ramp's 198 at 232 + 19 = 251, being nearer than the cube's
  // 215, while pure black and white match the cube exactly.
  const ColourCase cases[] = {
      {"white in 256", rt::Rgb(255, 255, 255), 256, 231},
      {"black in 256", rt::Rgb(0, 0, 0), 256, 16},
      {"pure red in 256", rt::Rgb(255, 0, 0), 256, 196},
      {"the menu's blue in 256", rt::Rgb(175, 200, 226), 256, 152},
      {"navy in 256", rt::Rgb(0, 0, 128), 256, 18},
      {"a grey goes to the grey ramp", rt::Rgb(128, 128, 128), 256, 244},
      {"light grey to the ramp", rt::Rgb(200, 200, 200), 256, 251},
      {"white in 8", rt::Rgb(255, 255, 255), 8, 7},
      {"navy in 8 is blue", rt::Rgb(0, 0, 128), 8, 4},
      {"the menu's blue in 8 is white", rt::Rgb(175, 200, 226), 8, 7},
      {"dark red in 16", rt::Rgb(160, 10, 10), 16, 1},
      {"green in 8", rt::Rgb(0, 180, 0), 8, 2},
      {"none of its own", rt::NoColour, 256, -1},
      {"a terminal without colours", rt::Rgb(255, 0, 0), 0, -1},
      {"two colours are not enough", rt::Rgb(255, 0, 0), 2, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(NearestColour(c.colour, c.terminalColours), c.expected) << c.what;
}

struct TextCase {
  const char* text;
  // Upper case whatever the text has; 0 when there is none.
  char accelerator;
  const char* shown;
  // Counted in the shown text, after the markers are removed; -1 goes with accelerator 0.
  int column;
};

TEST(Cells, AcceleratorsAndShownTexts) {
  // A doubled && is one literal ampersand and marks nothing, so in "Uno && &dos" the d lands at
  // column 6 of "Uno & dos". A trailing & has no letter to mark and stays visible.
  const TextCase cases[] = {
      {"&Expandir Todo", 'E', "Expandir Todo", 0},
      {"Contraer Todo", 0, "Contraer Todo", -1},
      {"A&nular", 'N', "Anular", 1},
      {"Ay&uda", 'U', "Ayuda", 2},
      {"Uno && &dos", 'D', "Uno & dos", 6},
      {"&&solo", 0, "&solo", -1},
      {"fin&", 0, "fin&", -1},
      {"&7 siete", '7', "7 siete", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Accelerator(c.text), c.accelerator) << c.text;
    EXPECT_EQ(Shown(c.text), c.shown) << c.text;
    EXPECT_EQ(AcceleratorColumn(c.text), c.column) << c.text;
  }
}

TEST(Cells, WideTexts) {
  EXPECT_EQ(Wide("Plan de Accion"), L"Plan de Accion");
  EXPECT_EQ(Wide("A\xC3\xB1o"), L"A\u00F1o");
  EXPECT_EQ(Wide("\xE2\x82\xAC"), L"\u20AC");
  // Only the bad byte is replaced; the bracket after it is kept.
  EXPECT_EQ(Wide("a\xC3(b"), L"a?(b");      // a lead byte without its follower
  EXPECT_EQ(Wide("x\xFFy"), L"x?y");        // never a lead byte
  EXPECT_EQ(Wide("tab\there"), L"tab?here");  // control characters do not reach the screen
}

// What the screen is given back in UTF-8: one to four bytes a character, at each length's edges.
TEST(Cells, NarrowTextsInEachLengthOfUtf8) {
  const struct {
    std::wstring wide;
    std::string narrow;
  } cases[] = {
      {L"A~", "A~"},
      {L"\u00F1\u07FF", "\xC3\xB1\xDF\xBF"},
      {L"\u0800\u20AC\uFFFD", "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBD"},
      {L"\U00010000\U0001F600", "\xF0\x90\x80\x80\xF0\x9F\x98\x80"},
      {L"a\u2500b", "a\xE2\x94\x80" "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(Narrow(c.wide), c.narrow) << c.narrow;
}

// Lines of at most the width, broken at a blank where the word before it fits; a word longer than
// a line is cut at the width; a blank at a line's start is no place to break.
TEST(Cells, TextsWrappedAtBlanksOrCutWhereAWordIsLonger) {
  const struct {
    const char* text;
    int width;
    std::vector<std::wstring> lines;
  } cases[] = {
      {"abcd", 4, {L"abcd"}},
      {"abcdefghij", 4, {L"abcd", L"efgh", L"ij"}},
      {"uno dos tres", 7, {L"uno dos", L"tres"}},
      {"uno dos tres", 6, {L"uno", L"dos", L"tres"}},
      {"a  b", 1, {L"a", L"b"}},
      {" abcdef", 3, {L" ab", L"cde", L"f"}},
      {"uno\n\ndos", 10, {L"uno", L"", L"dos"}},
      {"uno\r\ndos", 10, {L"uno", L"dos"}},
      {"uno", 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Wrapped(c.text, c.width), c.lines) << c.text << " / " << c.width;
}

struct KeyCase {
  int code;
  rt::KeyCode key;
};

// Function keys with modifiers as the terminal descriptions number them: F13..F24 Shift,
// F25..F36 Ctrl, F49..F60 Alt.
TEST(Keys, FunctionKeysWithModifiers) {
  const KeyCase cases[] = {
      {KEY_F(1), rt::Key::F1},
      {KEY_F(12), rt::Key::F12},
      {KEY_F(24), rt::Key::Shift | rt::Key::F12},
      {KEY_F(25), rt::Key::Ctrl | rt::Key::F1},
      {KEY_F(60), rt::Key::AltF12},
      {KEY_F(59), rt::Key::AltF11},
      {KEY_UP, rt::Key::Up},
      {KEY_NPAGE, rt::Key::PageDown},
      {KEY_HOME, rt::Key::Home},
      {KEY_BTAB, rt::Key::Shift | rt::Key::Tab},
  };
  for (const auto& c : cases) EXPECT_EQ(FromCursesKey(c.code), c.key) << c.code;
  EXPECT_EQ(FromCursesKey(KEY_MOUSE), std::nullopt);
  EXPECT_EQ(FromCharacter(L'e'), 'E');
  EXPECT_EQ(FromCharacter(L'E'), 'E');
  EXPECT_EQ(FromCharacter(L'\r'), rt::Key::Enter);
  EXPECT_EQ(FromCharacter(L'\t'), rt::Key::Tab);
  EXPECT_EQ(FromCharacter(127), rt::Key::Backspace);
  EXPECT_EQ(FromCharacter(3), rt::Key::Ctrl | 'C');
  EXPECT_EQ(FromCharacter(L'.'), std::nullopt);
}

}  // namespace
}  // namespace termdisplay
