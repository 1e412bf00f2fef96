#include "paths.h"

#include <system_error>

namespace host {
namespace {

bool IsFile(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

}  // namespace

std::filesystem::path ExecutableFolder() {
  std::error_code error;
  auto self = std::filesystem::canonical("/proc/self/exe", error);
  return error ? std::filesystem::current_path() : self.parent_path();
}

std::filesystem::path DefaultSettings() {
  const auto here = ExecutableFolder();
  const auto beside = here / "settings" / "suite.ini";
  if (IsFile(beside)) return beside;
  return (here.parent_path() / "share" / "sistema-evaluacion" / "settings" / "suite.ini").lexically_normal();
}

std::filesystem::path DefaultModules() {
  const auto here = ExecutableFolder();
  if (IsFile(here / "libTULVA.so")) return here;
  return (here.parent_path() / "lib" / "sistema-evaluacion").lexically_normal();
}

}  // namespace host
