// Where the host finds its modules and its demonstration settings: beside it in the build tree,
// and under the usual prefixes when installed.
#pragma once

#include <filesystem>

namespace host {

// The folder of the running program.
std::filesystem::path ExecutableFolder();

// The demonstration settings file: <exe>/settings/suite.ini in the build tree, else
// <exe>/../share/sistema-evaluacion/settings/suite.ini.
std::filesystem::path DefaultSettings();

// The folder of libTULVA.so and KoPRE.exe: beside the host in the build tree, else
// <exe>/../lib/sistema-evaluacion/.
std::filesystem::path DefaultModules();

}  // namespace host
