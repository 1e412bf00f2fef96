/*
 * File helpers for the tests: temporary folders that remove themselves, and whole files read and
 * written in binary mode, so that bytes such as \r\n pass unchanged.
 */
#include "testsupport/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testsupport/scratch.h"

namespace testsupport {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(std::string_view prefix) {
  std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp makes the folder and writes its real name over the six X's, hence the writable string
  // that then becomes the path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("no se pudo crear una carpeta temporal: " + pattern);
  }
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // With an error code the removal cannot throw out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // Tested after the close, because buffered bytes may fail only when flushed.
  if (!out) ADD_FAILURE() << "could not write " << path;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace testsupport
