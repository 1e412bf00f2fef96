// Whether this machine has a screen for the desktop.
#pragma once

#include <string_view>

namespace host::desktop {

// An X or Wayland display, or a Qt platform chosen explicitly (each value as the environment
// holds it; null when unset).
bool HasScreen(const char* display, const char* waylandDisplay, const char* qtPlatform);

constexpr std::string_view NoScreenMessage =
    "evaluacion: no hay pantalla (ni DISPLAY ni WAYLAND_DISPLAY): use --headless --script FICHERO "
    "para trabajar sin ella.";

}  // namespace host::desktop
