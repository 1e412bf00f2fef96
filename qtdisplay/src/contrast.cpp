/*
 * Measures how well one colour reads on another and decides whether the display should correct its
 * text colours. The ratio is built from linearised colour channels weighted into a luminance.
 * ReadableOn replaces a text colour only when its ratio falls short, while HighContrast is the
 * separate switch that callers ask first.
 */
#include "contrast.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace qtdisplay {
namespace {

double Channel(double value) {
  return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * Channel(rgb.redF()) + 0.7152 * Channel(rgb.greenF()) + 0.0722 * Channel(rgb.blueF());
}

std::optional<bool>& Forced() {
  static std::optional<bool> forced;
  return forced;
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double one = Luminance(a);
  const double two = Luminance(b);
  // Sorting the two luminances makes argument order irrelevant; white and black give 1.05 / 0.05 =
  // 21.
  return (std::max(one, two) + 0.05) / (std::min(one, two) + 0.05);
}

QColor ReadableOn(const QColor& text, const QColor& background) {
  if (ContrastRatio(text, background) >= ReadableContrast) return text;
  const QColor black(0, 0, 0);
  const QColor white(255, 255, 255);
  return ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
}

bool HighContrast() {
  // The override wins, then the variable; an unset or unknown value falls through to the palette.
  if (Forced()) return *Forced();
  const char* asked = std::getenv("TULVA_CONTRASTE");
  const std::string_view value = asked != nullptr ? asked : "";
  if (value == "alto") return true;
  if (value == "normal") return false;
  const QPalette palette = QGuiApplication::palette();
  return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

void SetHighContrast(std::optional<bool> on) { Forced() = on; }

}  // namespace qtdisplay
