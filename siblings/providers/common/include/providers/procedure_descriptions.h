// What each started procedure of the option providers is for, in one line.
#pragma once

#include <string_view>

namespace providers {

// Keyed by exported name ("DUNF:SLCHEVE"); empty for a name it does not know.
std::string_view ProcedureDescription(std::string_view exportedName) noexcept;

}  // namespace providers
