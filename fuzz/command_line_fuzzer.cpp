// The command-line splitter: a list of arguments joined with the platform's quoting splits back
// into the same list, and any line at all splits without failing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/program.h"

namespace {

// Quotes one argument for the splitter: inside double quotes blanks group and \" is a quote; a
// backslash stands for itself unless a quote follows it, so trailing backslashes go after the
// closing quote.
std::string Quote(std::string_view argument) {
  std::size_t end = argument.size();
  while (end > 0 && argument[end - 1] == '\\') --end;
  std::string quoted = "\"";
  for (const char c : argument.substr(0, end)) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  quoted += argument.substr(end);
  return quoted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)rt::SplitCommandLine(text);

  // The input cut at NUL bytes is the argument list.
  std::vector<std::string> arguments;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\0') {
      arguments.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += Quote(argument);
  }
  if (rt::SplitCommandLine(line) != arguments) std::abort();
  return 0;
}
