// Whole files for the tests: read as they stand, written in one go.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Replaces the file's content with `text`; a file that cannot be written fails the test.
void WriteFile(const std::filesystem::path& path, std::string_view text);

// `text` cut at its newlines, without them.
std::vector<std::string> Lines(const std::string& text);

}  // namespace testsupport
