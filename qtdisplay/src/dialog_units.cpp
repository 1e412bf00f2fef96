/*
 * Converts between dialog units and pixels and turns layout fonts into Qt fonts. A font is
 * measured once into a DialogBase, which the conversions then take as their scale. Pixels are
 * rounded down on the way out and units rounded up on the way back, which makes the round trip
 * keep its pixels. The substitutions should be installed before fonts are converted, because
 * ToQFont consults them to choose a family.
 */
#include "qtdisplay/dialog_units.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>
#include <algorithm>

namespace qtdisplay {

// Adding half of 52 rounds to the nearest pixel: a width of 337 gives 6, 338 gives 7. The floor of
// 1 keeps later divisions by the base from dividing by zero.
DialogBase BaseFromMetrics(int width52, int lineHeight) noexcept {
  return {std::max(1, (width52 + 26) / 52), std::max(1, lineHeight)};
}

DialogBase BaseOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return BaseFromMetrics(width, metrics.height());
}

// Multiplies before dividing, so the fraction is lost once, at the end: 5 units at base 7 are 35 /
// 4 = 8 pixels.
int PixelsX(int units, DialogBase base) noexcept { return units * base.x / 4; }
int PixelsY(int units, DialogBase base) noexcept { return units * base.y / 8; }

namespace {
// Division rounded up. For 8 pixels at base 7, (8 * 4 + 6) / 7 = 5 units, which PixelsX turns back
// into 8. Zero or negative pixels give 0 units.
int Covering(int pixels, int per, int base) noexcept {
  if (pixels <= 0) return 0;
  return (pixels * per + base - 1) / base;
}
}  // namespace

int UnitsX(int pixels, DialogBase base) noexcept { return Covering(pixels, 4, base.x); }
int UnitsY(int pixels, DialogBase base) noexcept { return Covering(pixels, 8, base.y); }

QRect PixelsOf(const rt::Rect& at, DialogBase base) noexcept {
  // DefaultSize is a marker, not a length, so it must pass through unscaled.
  const int width = at.width == rt::DefaultSize ? rt::DefaultSize : PixelsX(at.width, base);
  const int height = at.height == rt::DefaultSize ? rt::DefaultSize : PixelsY(at.height, base);
  return {PixelsX(at.x, base), PixelsY(at.y, base), width, height};
}

namespace {

// The family that a face with substitutes ends at: the face when it is installed, else its
// first installed substitute. Qt would reach the same family, but only after asking the system
// for fallbacks of a face it does not have, which costs the first window a millisecond.
QString InstalledFace(const QString& face) {
  const QStringList substitutes = QFont::substitutes(face);
  // A face without substitutes is left to Qt, without listing the installed families.
  if (substitutes.isEmpty()) return face;
  const QStringList installed = QFontDatabase::families();
  if (installed.contains(face, Qt::CaseInsensitive)) return face;
  for (const QString& substitute : substitutes) {
    if (installed.contains(substitute, Qt::CaseInsensitive)) return substitute;
  }
  return face;
}

}  // namespace

QFont ToQFont(const rt::Font& font) {
  QFont result;
  if (!font.face.empty()) result.setFamily(InstalledFace(QString::fromStdString(font.face)));
  if (font.points > 0) result.setPointSize(font.points);
  result.setBold(font.weight >= rt::FontWeightBold);
  // Weights other than the two named ones override what setBold chose, kept within 100 to 900;
  // zero or less counts as not given.
  if (font.weight != rt::FontWeightNormal && font.weight != rt::FontWeightBold && font.weight > 0) {
    result.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight, 100, 900)));
  }
  result.setItalic(font.italic);
  result.setUnderline(font.underline);
  return result;
}

void InstallFontSubstitutions() {
  const QStringList fallbacks{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
  for (const char* face : {"MS Sans Serif", "Microsoft Sans Serif", "Arial"}) {
    const QString name = QString::fromLatin1(face);
    // A face that already has substitutes keeps them, so repeated calls add nothing.
    if (QFont::substitutes(name).isEmpty()) QFont::insertSubstitutions(name, fallbacks);
  }
}

}  // namespace qtdisplay
