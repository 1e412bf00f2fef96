// Whether the machine has a screen to show windows on: the one rule by which the desktop, the
// terminal mode and the administration program choose. Written in the header alone, so that a
// program that links none of the suite's libraries (KoPRE.exe) decides by it too.
#pragma once

#include <cstdlib>

namespace rt {

// An X or Wayland display, or a Qt platform chosen explicitly. Each value as the environment holds
// it: null when unset; an empty value counts as unset.
constexpr bool HasScreen(const char* display, const char* waylandDisplay, const char* qtPlatform) noexcept {
  const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
  return set(display) || set(waylandDisplay) || set(qtPlatform);
}

// The same from this process's environment: DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM.
inline bool HasScreen() noexcept {
  return HasScreen(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("QT_QPA_PLATFORM"));
}

}  // namespace rt
