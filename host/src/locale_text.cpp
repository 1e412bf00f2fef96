/*
 * Converts text between UTF-8 and the charset of the environment's locale, stopping at the first
 * place iconv rejects and giving its byte offset. ToUtf8 and FromUtf8 share Convert; Why and
 * PlaceOf turn an offset into words or into a line and column. SecretToUtf8 converts in place and
 * wipes the old text.
 */
#include "locale_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <stdexcept>

#include "users.h"

namespace host::localetext {
namespace {

std::variant<std::string, Refusal> Convert(std::string_view text, const std::string& to, const std::string& from) {
  iconv_t converter = ::iconv_open(to.c_str(), from.c_str());
  // An unknown charset name throws; a Refusal is kept for faults in the text itself.
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error("iconv no convierte de " + from + " a " + to);
  }
  std::string out;
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char block[4096];
  std::variant<std::string, Refusal> result;
  for (;;) {
    char* at = block;
    std::size_t outLeft = sizeof block;
    // iconv moves `in` and `inLeft` past what it converted, so after E2BIG the loop goes on from
    // there with an empty block. Ten thousand ASCII bytes take three rounds: 4096, 4096 and 1808.
    const std::size_t done = ::iconv(converter, inLeft > 0 ? &in : nullptr, &inLeft, &at, &outLeft);
    out.append(block, static_cast<std::size_t>(at - block));
    if (done != static_cast<std::size_t>(-1)) {
      if (inLeft == 0) break;
      continue;
    }
    if (errno == E2BIG) continue;
    // EILSEQ: a byte that is no character, or a character the target lacks; EINVAL: a sequence
    // cut short at the end.
    result = Refusal{static_cast<std::size_t>(in - text.data())};
    WipeBytes(block, sizeof block);
    Wipe(out);
    ::iconv_close(converter);
    return result;
  }
  WipeBytes(block, sizeof block);
  ::iconv_close(converter);
  result = std::move(out);
  return result;
}

}  // namespace

std::string Charset() {
  // Read once, at the program's start before any thread: setlocale is the program's, and the
  // environment's locale is set only to be read and at once set back. (newlocale would do without
  // that, but keeps a copy of LOCPATH it never frees.)
  static const std::string charset = [] {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    // Copied, because the next setlocale call may overwrite the string it returned.
    const std::string kept = current != nullptr ? current : "C";
    std::string found;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
      const char* codeset = ::nl_langinfo(CODESET);
      found = codeset != nullptr ? codeset : "";
    }
    std::setlocale(LC_CTYPE, kept.c_str());
    // That name is what glibc gives for the plain C locale; it is taken as UTF-8, of which ASCII
    // is a subset.
    return found.empty() || found == "ANSI_X3.4-1968" ? std::string("UTF-8") : found;
  }();
  return charset;
}

bool IsUtf8(std::string_view charset) { return charset == "UTF-8" || charset == "utf8" || charset == "UTF8"; }

std::variant<std::string, Refusal> ToUtf8(std::string_view text, const std::string& charset) {
  return Convert(text, "UTF-8", IsUtf8(charset) ? std::string("UTF-8") : charset);
}

std::variant<std::string, Refusal> FromUtf8(std::string_view text, const std::string& charset) {
  // UTF-8 to UTF-8 still goes through iconv, so malformed input is refused here as well.
  if (IsUtf8(charset)) return ToUtf8(text, charset);
  return Convert(text, charset, "UTF-8");
}

std::string Why(std::string_view text, const Refusal& refusal, std::string_view charset) {
  if (refusal.offset >= text.size()) return "el texto termina a medio caracter de " + std::string(charset);
  char byte[8];
  // Without the cast, a byte such as 0xE9 would be negative where char is signed and print as
  // 0xFFFFFFE9, cut to fit.
  std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(text[refusal.offset]));
  return "el byte " + std::string(byte) + " no es un caracter de " + std::string(charset);
}

std::optional<std::string> SecretToUtf8(std::string& secret, const std::string& charset) {
  auto converted = ToUtf8(secret, charset);
  if (const auto* refusal = std::get_if<Refusal>(&converted)) {
    Wipe(secret);
    return "tiene un byte que no es un caracter de " + charset + " (posicion " + std::to_string(refusal->offset + 1) + ")";
  }
  // Wiped before the assignment, which may release the old buffer with its content.
  Wipe(secret);
  secret = std::move(std::get<std::string>(converted));
  return std::nullopt;
}

Place PlaceOf(std::string_view text, std::size_t offset) {
  Place place;
  // Columns count bytes. In "ab\ncd", offset 4 is column 2 of the second line; an offset past the
  // end stops at the end.
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++place.line;
      place.column = 1;
    } else {
      ++place.column;
    }
  }
  return place;
}

}  // namespace host::localetext
