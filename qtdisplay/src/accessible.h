// What a screen reader finds on the screen: windows as frames named by their captions, and lists as
// trees (or lists) of rows, each with its text, its place under its parent and its states.
#pragma once

#include <QAccessibleInterface>
#include <QString>
#include <functional>

namespace qtdisplay {

class ListView;

// Gives Qt the interfaces of the display's windows and lists, and routes every accessibility
// event of the process (see Route in accessible.cpp); once per process.
void InstallAccessibility();

// Sees each accessibility event as it leaves for the screen reader's bridge, after the routing
// (tests); an empty function for none. GUI thread.
void SetAccessibilityListener(std::function<void(const QAccessibleEvent&)> listener);

// Whether anyone hears accessibility events: the screen reader's bridge, or a listener.
bool Listening();
// Sends one event of the display's own on its way (the same routing as Qt's own events).
void Tell(QAccessibleEvent& event);

// What a screen reader says of a row after its name: its level and its place among its siblings.
QString RowPlace(int level, int place, int siblings);

// A new interface for list row `row` (1-based) of `view`, for the caller to register.
QAccessibleInterface* NewRowInterface(ListView* view, long row);

}  // namespace qtdisplay
