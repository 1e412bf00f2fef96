#include "runtime/column_format.h"

#include <cstddef>
#include <limits>
#include <utility>

namespace rt {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of decimal digits into `value`; false when there are none or they overflow an int.
bool ReadNumber(std::string_view text, std::size_t& at, int& value) {
  const std::size_t start = at;
  long long number = 0;
  while (at < text.size() && IsDigit(text[at])) {
    number = number * 10 + (text[at] - '0');
    if (number > std::numeric_limits<int>::max()) return false;
    ++at;
  }
  if (at == start) return false;
  value = static_cast<int>(number);
  return true;
}

// Reads the text up to `close`; false when the closing mark never comes.
bool ReadDelimited(std::string_view text, std::size_t& at, char close, std::string& into) {
  const std::size_t end = text.find(close, at);
  if (end == std::string_view::npos) return false;
  into.assign(text.substr(at, end - at));
  at = end + 1;
  return true;
}

// A quoted text doubles a quote that belongs to it ('It''s').
bool ReadQuoted(std::string_view text, std::size_t& at, std::string& into) {
  if (at >= text.size() || text[at] != '\'') return false;
  ++at;
  into.clear();
  while (at < text.size()) {
    const char c = text[at++];
    if (c != '\'') {
      into.push_back(c);
      continue;
    }
    if (at < text.size() && text[at] == '\'') {
      into.push_back('\'');
      ++at;
      continue;
    }
    return true;
  }
  return false;
}

// A flag given twice is a typing slip that no display can read one way only.
bool SetOnce(bool& flag) {
  if (flag) return false;
  flag = true;
  return true;
}

bool ParseColumn(std::string_view text, std::size_t& at, ListColumn& column) {
  if (!ReadNumber(text, at, column.width)) return false;
  if (at >= text.size()) return false;
  switch (text[at]) {
    case 'L': case 'R': case 'C': case 'D': column.alignment = text[at++]; break;
    default: return false;
  }
  if (at < text.size() && text[at] == '(') {
    ++at;
    if (!ReadNumber(text, at, column.indent)) return false;
    if (at >= text.size() || text[at] != ')') return false;
    ++at;
  }
  bool hasHeader = false, hasDescription = false, hasPicture = false;
  while (at < text.size() && !IsDigit(text[at])) {
    switch (text[at++]) {
      case '*': if (!SetOnce(column.colours)) return false; break;
      case 'I': if (!SetOnce(column.icon)) return false; break;
      case 'T': if (!SetOnce(column.tree)) return false; break;
      case '|': if (!SetOnce(column.rightBorder)) return false; break;
      case 'M': if (!SetOnce(column.resizable)) return false; break;
      case '~':
        if (!SetOnce(hasHeader) || !ReadDelimited(text, at, '~', column.header)) return false;
        break;
      case 'Q':
        if (!SetOnce(hasDescription) || !ReadQuoted(text, at, column.description)) return false;
        break;
      case '@': {
        // The picture keeps its leading '@' ("@s100"), as pictures are written everywhere else.
        std::string body;
        if (!SetOnce(hasPicture) || !ReadDelimited(text, at, '@', body) || body.empty()) return false;
        column.picture = "@" + body;
        break;
      }
      default: return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::vector<ListColumn>> ParseListFormat(std::string_view format) {
  std::vector<ListColumn> columns;
  std::size_t at = 0;
  while (at < format.size()) {
    ListColumn column;
    if (!ParseColumn(format, at, column)) return std::nullopt;
    columns.push_back(std::move(column));
  }
  return columns;
}

}  // namespace rt
