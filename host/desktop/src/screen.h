// What the desktop says when the machine has no screen for it (rt::HasScreen).
#pragma once

#include <string_view>

namespace host::desktop {

constexpr std::string_view NoScreenMessage =
    "evaluacion: no hay pantalla (ni DISPLAY ni WAYLAND_DISPLAY): use --headless --script FICHERO "
    "para trabajar sin ella.";

}  // namespace host::desktop
