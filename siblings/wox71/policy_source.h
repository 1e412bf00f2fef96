// Turns a policy file read by an INIClass into what the parser takes: its values, and the line of
// every section and key.
#pragma once

#include <string>
#include <string_view>

#include "policy.h"

class INIClass;

namespace wox71 {

// `content` is the file's text as read at the same time, to find the lines that the INI reader
// does not tell.
PolicySource SourceFrom(const INIClass& ini, std::string_view content);

}  // namespace wox71
