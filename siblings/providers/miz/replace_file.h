// Replacing a file whole: readers see the old contents or the new, never half of them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace miz {

// Writes `contents` through the class library's atomic replacement (a temporary file beside
// `target`, synced and renamed over it; leftovers of writers that died are removed). Returns what
// failed (in the user's words, naming the file), empty on success; no temporary file stays.
std::string ReplaceFile(const std::filesystem::path& target, std::string_view contents);

}  // namespace miz
