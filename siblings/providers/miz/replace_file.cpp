#include "replace_file.h"

#include "classlib/whole_file.h"


namespace fs = std::filesystem;

namespace miz {

std::string ReplaceFile(const fs::path& target, std::string_view contents) {
  // Readable by others, like any file the user makes; a replaced index keeps its own permissions.
  if (auto why = wholefile::Replace(target.string(), contents, 0644)) {
    return "no se pudo escribir " + target.string() + " (" + *why + ")";
  }
  return {};
}

}  // namespace miz
