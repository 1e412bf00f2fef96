// Whether a file or folder that steers what the host runs or admits may be believed: a settings
// file, the users file, the folder of programs. Whoever else could write it decides for the caller.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// A file that must be the caller's or root's, that nobody else may write, in a folder that nobody
// else may change (a folder open to everyone's writes passes with the sticky bit, which keeps the
// file in place). `what` names it in the message ("el archivo de configuracion"). Nothing for a
// file that does not exist: its absence is told elsewhere.
std::optional<std::string> FileTrustProblem(std::string_view what, const std::filesystem::path& path);

// A folder the host starts programs from: the caller's or root's, and nobody else may write it;
// the sticky bit does not help, as anybody could put a missing program in it.
std::optional<std::string> ProgramFolderTrustProblem(const std::filesystem::path& folder);

}  // namespace host
