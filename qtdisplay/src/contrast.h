// The high-contrast rendering: the lists' own colours where they are readable, black or white
// text where they are not, so that every row reaches the contrast of 4.5:1 that text needs.
#pragma once

#include <QColor>
#include <optional>

namespace qtdisplay {

constexpr double ReadableContrast = 4.5;

// The contrast ratio of two colours, 1 to 21, from their relative luminance.
double ContrastRatio(const QColor& a, const QColor& b);

// `text` when it reaches ReadableContrast on `background`; else black or white, whichever
// contrasts more (one of them always reaches it).
QColor ReadableOn(const QColor& text, const QColor& background);

// Whether the display renders in high contrast: asked for with TULVA_CONTRASTE=alto, or the
// desktop's palette is a dark one (light text on a dark window), the one hint Qt 6.4 gives;
// TULVA_CONTRASTE=normal keeps the lists' own colours whatever the desktop says.
bool HighContrast();
// Overrides the choice (tests); nothing to go back to the environment and the desktop.
void SetHighContrast(std::optional<bool> on);

}  // namespace qtdisplay
