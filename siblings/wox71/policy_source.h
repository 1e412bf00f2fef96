// Turns a policy file read by an INIClass into what the parser takes: values without their
// trailing comments, and the line of every section and key.
#pragma once

#include <string>
#include <string_view>

#include "policy.h"

class INIClass;

namespace wox71 {

// A value without its comment: a ';' or '#' at the start of the value or after a blank opens one.
std::string WithoutComment(std::string_view value);

// `content` is the file's text as read at the same time, to find the lines that the INI reader
// does not tell.
PolicySource SourceFrom(const INIClass& ini, std::string_view content);

}  // namespace wox71
