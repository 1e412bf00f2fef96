// Text from outside the program (arguments, scripts, what is typed at the terminal, passwords) in
// the locale's character set, and the program's own text, always UTF-8. Every boundary converts
// with iconv; a byte that cannot be converted is refused with its place, never replaced.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace host::localetext {

// Where a conversion stopped: the offset of the first byte (in the text given) that is not a
// character of the character set, or of the first character that the target set lacks.
struct Refusal {
  std::size_t offset = 0;
};

// The character set of the environment's locale (LC_ALL, LC_CTYPE, LANG), as glibc names it
// ("UTF-8", "ISO-8859-1"), read once. The C and POSIX locales (ASCII) and a locale that does not
// exist count as UTF-8, the suite's own.
std::string Charset();

bool IsUtf8(std::string_view charset);

// `text` in `charset` as UTF-8. In UTF-8 itself this checks the text.
std::variant<std::string, Refusal> ToUtf8(std::string_view text, const std::string& charset);
// UTF-8 `text` in `charset`, for what goes back to the terminal.
std::variant<std::string, Refusal> FromUtf8(std::string_view text, const std::string& charset);

// Why a text was refused, naming the byte: "el byte 0xF1 no es un caracter de UTF-8".
std::string Why(std::string_view text, const Refusal& refusal, std::string_view charset);

// A password in UTF-8 in place, the bytes it had overwritten. When it cannot be converted it is
// wiped and the reason names the place but never the byte.
std::optional<std::string> SecretToUtf8(std::string& secret, const std::string& charset);

// A text that is refused: the first line and the column (both from 1) of the byte.
struct Place {
  std::size_t line = 1;
  std::size_t column = 1;
};
Place PlaceOf(std::string_view text, std::size_t offset);

}  // namespace host::localetext
