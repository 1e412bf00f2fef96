// Dialog units and pixels. A window's layout is written in dialog units, which follow the
// window's font: a horizontal unit is a quarter of the font's average character width, a vertical
// unit an eighth of its line height.
#pragma once

#include <QFont>
#include <QRect>

#include "runtime/layout.h"

namespace qtdisplay {

// The font's base units in pixels.
struct DialogBase {
  int x = 1;  // average character width
  int y = 1;  // line height
  friend bool operator==(const DialogBase&, const DialogBase&) = default;
};

// From the width of the 52 letters "A".."Z" "a".."z" set in the font and its line height:
// x = (width + 26) / 52, y = line height; never below 1.
DialogBase BaseFromMetrics(int width52, int lineHeight) noexcept;
// The same, measured with the font.
DialogBase BaseOf(const QFont& font);

// Dialog units to pixels: x * base.x / 4 and y * base.y / 8.
int PixelsX(int units, DialogBase base) noexcept;
int PixelsY(int units, DialogBase base) noexcept;
// Pixels back to dialog units: the smallest number of units that covers the pixels, so that
// PixelsX(UnitsX(PixelsX(u))) gives the same pixels back.
int UnitsX(int pixels, DialogBase base) noexcept;
int UnitsY(int pixels, DialogBase base) noexcept;
// A place and size; DefaultSize stays DefaultSize.
QRect PixelsOf(const rt::Rect& at, DialogBase base) noexcept;

// The Qt font for a layout font; faces the machine lacks fall back through the substitutions of
// InstallFontSubstitutions.
QFont ToQFont(const rt::Font& font);
// "MS Sans Serif", "Microsoft Sans Serif" and "Arial" become "Liberation Sans", which has Arial's
// metrics (fonts-liberation); DejaVu Sans comes after it.
void InstallFontSubstitutions();

}  // namespace qtdisplay
