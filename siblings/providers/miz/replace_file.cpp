#include "replace_file.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "help_index_place.h"

namespace fs = std::filesystem;

namespace miz {
namespace {

std::string RandomSuffix() {
  std::random_device random;
  constexpr char Digits[] = "0123456789abcdef";
  std::string suffix;
  for (int i = 0; i < 4; ++i) {
    for (unsigned bits = random(), n = 0; n < 4; ++n, bits >>= 4) suffix += Digits[bits & 0xF];
  }
  return suffix;
}

std::string SystemText(int error) { return FileErrorReason(error); }

}  // namespace

std::string ReplaceFile(const fs::path& target, std::string_view contents) {
  const fs::path temporary = target.parent_path() / (target.filename().string() + ".tmp-" + RandomSuffix());
  // "x": a name that somebody else already uses is never taken over.
  std::FILE* file = std::fopen(temporary.c_str(), "wbx");
  if (file == nullptr) {
    return "no se pudo crear un archivo temporal junto a " + target.string() + " (" + SystemText(errno) + ")";
  }
  const bool written = std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
  const int writeError = errno;
  const bool closed = std::fclose(file) == 0;
  const int closeError = errno;
  std::error_code ignored;
  if (!written || !closed) {
    fs::remove(temporary, ignored);
    return "no se pudo escribir " + target.string() + " (" + SystemText(written ? closeError : writeError) + ")";
  }
  std::error_code error;
  fs::rename(temporary, target, error);
  if (error) {
    fs::remove(temporary, ignored);
    return "no se pudo reemplazar el archivo " + target.string() + " (" + SystemText(error.value()) + ")";
  }
  return {};
}

}  // namespace miz
