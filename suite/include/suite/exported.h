// Gives a procedure its exact exported name, colon included ("DUNF:SLCHEVE"), so that a host or a
// test finds it with dlsym by that name.
//
// The optimiser names the pieces and copies it makes of a function after the function plus a
// suffix ("name.cold", "name.part.0", "name.constprop.0"), and a quoted name with a colon cannot take
// a suffix. So exported procedures are never cloned nor partly inlined, and the build turns off
// the hot/cold splitting of functions (see the top-level CMakeLists.txt).
#pragma once

// The libraries hide what they do not export (cmake/Linkage.cmake): an exported procedure is
// visible by its own declaration.
#define SUITE_EXPORT_AS(name) __asm__("\"" name "\"") __attribute__((noinline, noclone, visibility("default")))
