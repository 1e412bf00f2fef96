// Gives a procedure its exact exported name, colon included ("DUNF:SLCHEVE"), so that a host or a
// test finds it with dlsym by that name.
#pragma once

#define SUITE_EXPORT_AS(name) __asm__("\"" name "\"")
