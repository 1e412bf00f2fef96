// What a screen reader finds on the screen: windows as frames named by their captions, and lists as
// trees (or lists) of rows, each with its text, its place under its parent and its states.
#pragma once

#include <QAccessibleInterface>

namespace qtdisplay {

class ListView;

// Gives Qt the interfaces of the display's windows and lists; once per process.
void InstallAccessibility();

// A new interface for list row `row` (1-based) of `view`, for the caller to register.
QAccessibleInterface* NewRowInterface(ListView* view, long row);

}  // namespace qtdisplay
