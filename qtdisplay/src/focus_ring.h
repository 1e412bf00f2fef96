// Where the keys go, in every window of the program and whatever the style draws: a ring around
// the control that has the focus.
#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace qtdisplay {

// Draws the ring in every top-level window of the application from now on; once per process.
void InstallFocusRing();

// The ring now shown, or nullptr (tests).
const QWidget* ShownFocusRing();

// The ring's colour in a palette: its window text, which every rendering keeps readable on its
// window colour.
QColor FocusRingColour(const QPalette& palette);

}  // namespace qtdisplay
