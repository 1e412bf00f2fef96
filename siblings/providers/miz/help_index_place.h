// Where the help index goes: [Ayuda] Indice of the settings (a relative path is taken from the
// folder of the settings file that gives it), else indice-ayuda.txt in the user's data folder for
// the suite, whose missing folders are made for the user alone.
#pragma once

#include <filesystem>
#include <string>

class INIClass;

namespace miz {

struct HelpIndexPlace {
  std::filesystem::path path;
  std::string problem;  // why nothing can be written there; empty when the place is usable
};

// Creates the user's data folder when the index goes there and it is missing; a folder named in
// the settings is never created.
HelpIndexPlace FindHelpIndexPlace(const INIClass* settings);

// Why a file operation failed, in the user's words, from its errno value.
std::string FileErrorReason(int error);

}  // namespace miz
