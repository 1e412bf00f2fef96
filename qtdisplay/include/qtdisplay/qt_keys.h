// Runtime key codes and Qt keys.
#pragma once

#include <QKeyCombination>
#include <optional>

#include "runtime/keys.h"

namespace qtdisplay {

// The Qt key combination of a runtime key code (Alt+F11 is Qt::ALT | Qt::Key_F11); nothing for
// codes a keyboard cannot give (the mouse buttons) or that have no Qt key.
std::optional<QKeyCombination> ToQtKey(rt::KeyCode code);
// The runtime key code of a Qt key combination (the keypad's modifier is no modifier); nothing for
// a key the runtime has no code for.
std::optional<rt::KeyCode> FromQtKey(QKeyCombination combination);

}  // namespace qtdisplay
