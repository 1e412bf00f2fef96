// A folder of the test's own: made empty and unique under the system's temporary folder, and
// removed with all it holds when the object goes.
#pragma once

#include <filesystem>
#include <string_view>

namespace testsupport {

class ScratchFolder {
 public:
  // `prefix` names the folder for whoever finds one left by a killed run.
  explicit ScratchFolder(std::string_view prefix = "prueba");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport
