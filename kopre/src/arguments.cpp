#include "arguments.h"

#include "runtime/text.h"

namespace kopre {

Arguments ParseArgumentText(std::string_view text) {
  Arguments result;
  if (text.empty()) return result;
  auto fields = rt::Split(text, ',');
  if (fields.size() > 5) {
    std::string password = fields[1];
    for (std::size_t i = 2; i + 3 < fields.size(); ++i) password += "," + fields[i];
    std::vector<std::string> folded{fields[0], password, fields[fields.size() - 3],
                                    fields[fields.size() - 2], fields[fields.size() - 1]};
    fields = std::move(folded);
  }
  fields.resize(5);
  result.user = std::move(fields[0]);
  result.password = std::move(fields[1]);
  result.step = std::move(fields[2]);
  result.group = std::move(fields[3]);
  result.company = std::move(fields[4]);
  return result;
}

Arguments ParseCommandLine(int argc, const char* const* argv) {
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined += ' ';
    joined += argv[i];
  }
  return ParseArgumentText(joined);
}

void HidePassword(int argc, char** argv, const Arguments& arguments) {
  if (arguments.password.empty()) return;
  // The password starts after the user and its comma in the joined text; a blank of the joined
  // text is the gap between two arguments and is not in any of them.
  const std::size_t first = arguments.user.size() + 1;
  const std::size_t last = first + arguments.password.size();
  std::size_t position = 0;
  for (int i = 1; i < argc && position < last; ++i) {
    if (i > 1) ++position;
    for (char* c = argv[i]; *c != '\0' && position < last; ++c, ++position) {
      if (position >= first) *c = '*';
    }
  }
}

std::vector<std::pair<std::string, std::string>> ShownFields(const Arguments& arguments) {
  return {{"Usuario", arguments.user},
          {"Paso", arguments.step},
          {"Grupo", arguments.group},
          {"Compania", arguments.company}};
}

namespace {

// A value as a terminal may show it: a control character (an escape sequence, a line break) is
// written as \xNN instead of acting on the terminal.
std::string Printable(std::string_view value) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\\') {
      out += "\\x";
      out += Digits[byte >> 4];
      out += Digits[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string ShownText(const Arguments& arguments) {
  std::string text = "Modulo de Administracion\n";
  for (const auto& [label, value] : ShownFields(arguments)) text += "  " + label + ": " + Printable(value) + "\n";
  return text;
}

}  // namespace kopre
