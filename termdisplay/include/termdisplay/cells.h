// From a window's layout to the terminal's character cells, and from the runtime's colours to the
// terminal's: the rules that need no terminal, shared by the display and its tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/keys.h"
#include "runtime/layout.h"

namespace termdisplay {

// Dialog units per cell: a column is 4 horizontal units, a line 8 vertical units (a dialog unit
// is a quarter of the font's average width and an eighth of its height, and a cell is one
// character of one line).
constexpr int UnitsPerColumn = 4;
constexpr int UnitsPerLine = 8;

// A place in cells, relative to the window's top left corner.
struct Cells {
  int column = 0;
  int line = 0;
  int width = 0;   // columns; DefaultSize when the control sizes itself
  int height = 0;  // lines; DefaultSize when the control sizes itself
  friend bool operator==(const Cells&, const Cells&) = default;
};

// Column x / 4 and line y / 8, rounded down; the far edge likewise, so that two controls that
// touch in dialog units touch in cells. A width or height that is not DefaultSize covers at least
// one cell.
Cells CellsOf(const rt::Rect& at) noexcept;
// Cells back to dialog units, for a size sent to the window: columns * 4, lines * 8.
int UnitsOfColumns(int columns) noexcept;
int UnitsOfLines(int lines) noexcept;

// The terminal colour nearest to a packed colour (red in the low byte): with 256 colours one of
// the 6x6x6 cube (16..231) or the grey ramp (232..255), with 8 or 16 one of the 8 basic colours
// (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white); -1 (the terminal's own)
// for NoColour or a terminal without colours.
int NearestColour(rt::Colour colour, int terminalColours) noexcept;

// The accelerator of a text ("&Expandir Todo": 'E'), upper case; 0 when it has none ("&&" is a
// plain "&").
char Accelerator(std::string_view text) noexcept;
// The text as shown: "&" marks removed, "&&" shown as "&".
std::string Shown(std::string_view text);
// The column of the accelerator in Shown(text), -1 when none.
int AcceleratorColumn(std::string_view text) noexcept;

// UTF-8 to the terminal's wide characters, and the cells a text takes (one for each character:
// the system's texts have no double-width characters). A malformed byte shows as '?'.
std::wstring Wide(std::string_view text);

}  // namespace termdisplay
