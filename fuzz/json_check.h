// The check both host fuzzers make of the JSON writer: a line parses as one object, and no text in
// it holds the registered secret outside a mask.
#pragma once

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "json_output.h"
#include "runtime/secrets.h"
#include "runtime/text.h"

namespace fuzzcheck {

inline void CheckTexts(const nlohmann::json& value, const std::string& secret) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    // The mask itself may hold the secret's letters: each stretch between masks may not.
    std::string_view rest = text;
    for (;;) {
      const auto mask = rest.find(rt::SecretMask);
      if (rest.substr(0, mask).find(secret) != std::string_view::npos) std::abort();
      if (mask == std::string_view::npos) break;
      rest.remove_prefix(mask + rt::SecretMask.size());
    }
  } else if (value.is_object()) {
    // A kind ("tipo") is a word of the format, never data, and is not masked.
    for (const auto& [key, item] : value.items()) {
      if (key != "tipo") CheckTexts(item, secret);
    }
  } else if (value.is_array()) {
    for (const auto& item : value) CheckTexts(item, secret);
  }
}

inline void CheckLine(const host::json::Object& object, const std::string& secret) {
  const auto line = host::json::Line(object);
  if (line.find('\n') != std::string::npos) std::abort();
  const auto parsed = nlohmann::json::parse(line, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) std::abort();
  // The lines are valid UTF-8: the secret can show only in that form.
  CheckTexts(parsed, rt::ValidUtf8(secret));
}

// The input's first line is the secret (1 to 64 bytes, as a password), the rest the text to read.
inline bool SplitSecret(std::string_view input, std::string& secret, std::string_view& rest) {
  const auto end = input.find('\n');
  if (end == std::string_view::npos || end == 0 || end > 64) return false;
  secret = std::string(input.substr(0, end));
  rest = input.substr(end + 1);
  return true;
}

}  // namespace fuzzcheck
