// Runtime key codes and Qt keys.
#pragma once

#include <QKeyCombination>
#include <optional>

#include "runtime/keys.h"

namespace qtdisplay {

// The Qt key combination of a runtime key code (Alt+F11 is Qt::ALT | Qt::Key_F11); nothing for
// codes a keyboard cannot give (the mouse buttons) or that have no Qt key.
std::optional<QKeyCombination> ToQtKey(rt::KeyCode code);

}  // namespace qtdisplay
