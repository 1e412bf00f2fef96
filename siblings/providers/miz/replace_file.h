// Replacing a file whole: readers see the old contents or the new, never half of them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace miz {

// Writes `contents` to a new temporary file beside `target`, then renames it over `target`. Returns
// what failed (in the user's words, naming the file), empty on success; no temporary file stays.
std::string ReplaceFile(const std::filesystem::path& target, std::string_view contents);

}  // namespace miz
