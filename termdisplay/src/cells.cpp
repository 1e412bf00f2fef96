/*
 * Turns the runtime's measures, colours and text into what a character terminal can show. Units
 * become columns and lines, an RGB colour becomes a palette number, and UTF-8 becomes one wide
 * character for each code point. Three functions read the "&" mark in a label and must agree on
 * it: Accelerator gives the key, Shown the text without marks, and AcceleratorColumn the place to
 * underline in that text. No state is kept between calls.
 */
#include "termdisplay/cells.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace termdisplay {

Cells CellsOf(const rt::Rect& at) noexcept {
  // Rounds towards minus infinity, where plain division would round towards zero and put units
  // just left of the origin in column 0. With 4 units to a cell, -1 gives -((1 + 3) / 4) = -1.
  const auto down = [](int value, int per) { return value >= 0 ? value / per : -((-value + per - 1) / per); };
  Cells cells{down(at.x, UnitsPerColumn), down(at.y, UnitsPerLine), rt::DefaultSize, rt::DefaultSize};
  if (at.width != rt::DefaultSize) {
    // The far edge is rounded, not the width, so two controls that touch in units also touch in
    // cells. A control thinner than a cell still gets one.
    cells.width = std::max(1, down(at.x + at.width, UnitsPerColumn) - cells.column);
  }
  if (at.height != rt::DefaultSize) {
    cells.height = std::max(1, down(at.y + at.height, UnitsPerLine) - cells.line);
  }
  return cells;
}

int UnitsOfColumns(int columns) noexcept { return columns * UnitsPerColumn; }
int UnitsOfLines(int lines) noexcept { return lines * UnitsPerLine; }

namespace {

struct Rgb {
  int red, green, blue;
};

long Distance(Rgb a, Rgb b) noexcept {
  const long r = a.red - b.red, g = a.green - b.green, b2 = a.blue - b.blue;
  return r * r + g * g + b2 * b2;
}

// The xterm palette: the basic colours, the cube's levels and the grey ramp.
constexpr std::array<Rgb, 8> Basic{{{0, 0, 0},
                                    {205, 0, 0},
                                    {0, 205, 0},
                                    {205, 205, 0},
                                    {0, 0, 238},
                                    {205, 0, 205},
                                    {0, 205, 205},
                                    {229, 229, 229}}};
constexpr std::array<int, 6> CubeLevels{0, 95, 135, 175, 215, 255};

int NearestLevel(int value) noexcept {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(CubeLevels[i] - value) < std::abs(CubeLevels[best] - value)) best = i;
  }
  return best;
}

}  // namespace

int NearestColour(rt::Colour colour, int terminalColours) noexcept {
  if (colour == rt::NoColour || colour < 0 || terminalColours < 8) return -1;
  const Rgb wanted{colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF};
  if (terminalColours >= 256) {
    const int r = NearestLevel(wanted.red), g = NearestLevel(wanted.green), b = NearestLevel(wanted.blue);
    const Rgb cube{CubeLevels[r], CubeLevels[g], CubeLevels[b]};
    // The cube starts at entry 16 and the greys at 232. For 128, 128, 128 the nearest level is 135
    // on each channel, entry 16 + 72 + 12 + 2 = 102 at distance 147; grey step 12 is exactly 128,
    // so the answer is 244.
    int best = 16 + 36 * r + 6 * g + b;
    long bestDistance = Distance(wanted, cube);
    for (int i = 0; i < 24; ++i) {
      const int grey = 8 + 10 * i;
      const long distance = Distance(wanted, {grey, grey, grey});
      if (distance < bestDistance) {
        bestDistance = distance;
        best = 232 + i;
      }
    }
    return best;
  }
  int best = 0;
  long bestDistance = std::numeric_limits<long>::max();
  for (int i = 0; i < 8; ++i) {
    const long distance = Distance(wanted, Basic[static_cast<std::size_t>(i)]);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

// The first single "&" settles the answer: "A&nular" gives 'N', and a mark before anything but an
// ASCII letter or digit gives 0 without looking further.
char Accelerator(std::string_view text) noexcept {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    const char c = text[i + 1];
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    return 0;
  }
  return 0;
}

std::string Shown(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      shown += text[i + 1];
      ++i;
      continue;
    }
    shown += text[i];  // a plain character, or an "&" that ends the text
  }
  return shown;
}

int AcceleratorColumn(std::string_view text) noexcept {
  int column = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      if (text[i + 1] != '&') return column;
      // Steps to the second "&" of a pair, which counts below as the one column that Shown gives
      // it.
      ++i;
    }
    // One column per character, not per byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  }
  return -1;
}

std::wstring Wide(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    int more = 0;
    char32_t code = 0;
    if (byte < 0x80) {
      code = byte;
    } else if ((byte & 0xE0) == 0xC0) {
      code = byte & 0x1F;
      more = 1;
    } else if ((byte & 0xF0) == 0xE0) {
      code = byte & 0x0F;
      more = 2;
    } else if ((byte & 0xF8) == 0xF0) {
      code = byte & 0x07;
      more = 3;
    } else {
      wide += L'?';
      ++i;
      continue;
    }
    bool good = true;
    for (int k = 1; good && k <= more; ++k) {
      if (i + static_cast<std::size_t>(k) >= text.size()) {
        good = false;
        break;
      }
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) good = false;
      code = (code << 6) | (next & 0x3F);
    }
    // Control characters become '?' as well, line ends included, so text of several lines has to
    // be split before it comes here. Only one byte is passed over, so the bytes after a broken
    // lead are tried afresh.
    if (!good || code < 0x20 || (code >= 0x7F && code < 0xA0) || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF) {
      wide += L'?';
      ++i;
      continue;
    }
    wide += static_cast<wchar_t>(code);
    i += static_cast<std::size_t>(more) + 1;
  }
  return wide;
}

}  // namespace termdisplay
