// What the desktop says when the machine has no screen for it (rt::HasScreen).
#pragma once

#include <string_view>

namespace host::desktop {

constexpr std::string_view NoScreenMessage =
    "evaluacion: no hay pantalla (ni DISPLAY ni WAYLAND_DISPLAY): use --terminal para el menu en el "
    "terminal o --headless --script GUION para el modo sin pantalla.";

}  // namespace host::desktop
