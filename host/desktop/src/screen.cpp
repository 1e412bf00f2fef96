/*
 * A display counts as set when its string is neither null nor empty; one is enough.
 */
#include "screen.h"

namespace host::desktop {

bool HasScreen(const char* display, const char* waylandDisplay, const char* qtPlatform) {
  const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
  return set(display) || set(waylandDisplay) || set(qtPlatform);
}

}  // namespace host::desktop
