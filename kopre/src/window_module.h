// The administration program's window lives in a module of its own, beside the program, which it
// loads only when there is a screen: where it only prints its fields it maps no Qt library, and a
// machine without the desktop package has no window module at all.
#pragma once

#include "arguments.h"

namespace kopre {

constexpr const char* WindowModule = "libkopre-ventana.so";
constexpr const char* WindowEntryName = "kopre_ventana";
// Shows the window until it closes; returns the program's exit code.
using WindowEntry = int (*)(const char* programName, const Arguments& arguments);

}  // namespace kopre
