// The script reader: whatever the script holds, it gives steps or one error naming a line of it,
// never a crash; each step's line and the error go through the JSON writer, which must give lines
// that parse and never show the secret registered from the input's first line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "json_check.h"
#include "script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string secret;
  std::string_view text;
  if (!fuzzcheck::SplitSecret(input, secret, text)) return 0;
  rt::AddSecret(secret);
  const auto parsed = host::script::Parse(text);
  std::size_t lines = 1;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  if (const auto* error = std::get_if<host::script::Error>(&parsed)) {
    if (error->line < 1 || static_cast<std::size_t>(error->line) > lines || error->what.empty()) std::abort();
    fuzzcheck::CheckLine(host::json::Error(error->what, error->line), secret);
  } else {
    int last = 0;
    for (const auto& step : std::get<std::vector<host::script::Step>>(parsed)) {
      // Steps come in the script's order, one a line, each from a line that is there.
      if (step.line <= last || static_cast<std::size_t>(step.line) > lines || step.source.empty()) std::abort();
      last = step.line;
      fuzzcheck::CheckLine(host::json::Step(step), secret);
    }
  }
  rt::RemoveSecret(secret);
  return 0;
}
