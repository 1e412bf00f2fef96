// Where each window was when it last left the screen, kept between runs in the user's state
// folder ($XDG_STATE_HOME/evaluacion/ventanas.ini, else ~/.local/state/evaluacion/ventanas.ini),
// by the window's layout name.
#pragma once

#include <QRect>
#include <QString>
#include <optional>

namespace qtdisplay {

// The file the places are kept in; empty when there is no home to keep them in.
QString WindowPlacesFile();

// A window's place: its own area on the screen (an empty size when only its place is kept: a size
// the person did not choose, as one cut to fit another screen, is not kept), and how far inside
// its window manager's frame it sits (what the frame adds above and to the left).
struct Place {
  QRect area;
  QPoint inFrame;
  friend bool operator==(const Place&, const Place&) = default;
};

// The place kept for the window `name`, or nothing.
std::optional<Place> KeptPlace(const QString& name);
// Keeps `place` for the window `name`; a failure to write is no failure of the window.
void KeepPlace(const QString& name, const Place& place);

// `place` moved and cut so that all of it lies in `available`, its size kept where it fits.
QRect ClampedInto(const QRect& place, const QRect& available);

}  // namespace qtdisplay
