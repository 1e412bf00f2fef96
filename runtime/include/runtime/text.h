// Texts of the suite: fixed-length blank-padded STRING(n), null-terminated CSTRING(n), and the
// helpers that every module compares names with.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

// The text without its trailing blanks; leading blanks stay.
constexpr std::string_view Clip(std::string_view text) noexcept {
  const auto end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

// Every text is UTF-8. Upper folds ASCII letters and the Latin-1 letters written in UTF-8 (ñ to Ñ,
// á to Á, ü to Ü, ÿ to Ÿ, ...); every other byte, and any sequence that is not UTF-8, stays as it is.
// The folded text has the same size in bytes.
std::string Upper(std::string_view text);
// Upper into `out`, which it replaces: a loop that folds many texts reuses one buffer.
void UpperInto(std::string_view text, std::string& out);

// A text as a search compares it: Upper, and the Latin-1 letters with an accent, a tilde or a
// cedilla written without it (á and Á to A, ñ to N, ç to C, ü to U, ý and ÿ to Y). Other bytes stay
// as they are. The folded text is never longer than the text.
std::string SearchFold(std::string_view text);
// SearchFold into `out`, which it replaces.
void SearchFoldInto(std::string_view text, std::string& out);

// Both names equal once clipped and folded to upper case: how the suite compares names (of
// users, controls, windows, rows).
bool SameName(std::string_view a, std::string_view b) noexcept;

// The text with each byte that is not part of a well-formed UTF-8 character (a stray or missing
// continuation byte, an overlong form, a surrogate, past U+10FFFF) replaced by U+FFFD, as a JSON
// writer shows it.
std::string ValidUtf8(std::string_view text);

// How many bytes of `text` fit in `bytes` without cutting a character: the cut moves back to the
// start of a character that does not fit whole.
constexpr std::size_t WholeCharacters(std::string_view text, std::size_t bytes) noexcept {
  if (text.size() <= bytes) return text.size();
  const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  // A character is at most four bytes: three continuation bytes after its first.
  auto n = bytes;
  for (int back = 0; back < 3 && n > 0 && continuation(text[n]); ++back) --n;
  const auto lead = static_cast<unsigned char>(text[n]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // Stray continuation bytes are no character to keep whole.
  if (continuation(text[n]) || n + length <= bytes) return bytes;
  return n;
}

// 1-based position of the first occurrence of `needle` in `haystack`, looking at positions
// start, start+step, ...; 0 when it does not occur. An empty needle occurs at `start`.
long InString(std::string_view needle, std::string_view haystack, long step = 1, long start = 1) noexcept;

// `value` in decimal with leading zeros up to `width` digits ("001"); a minus sign comes first.
std::string ZeroPadded(long value, int width);

// The fields of `text` between its separators, empty ones included: n separators give n + 1
// fields. Inline, for programs that use the runtime's headers without its library.
inline std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> fields(1);
  for (const char c : text) {
    if (c == separator) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// STRING(N): always N bytes, blank-padded; a longer value is cut, never inside a character.
template <std::size_t N>
class String {
 public:
  static_assert(N > 0);
  String() noexcept { data_.fill(' '); }
  String(std::string_view value) noexcept { Assign(value); }  // NOLINT: texts convert like the platform's
  String& operator=(std::string_view value) noexcept { Assign(value); return *this; }

  void Assign(std::string_view value) noexcept {
    const auto n = WholeCharacters(value, N);
    std::copy_n(value.data(), n, data_.data());
    std::fill(data_.begin() + static_cast<std::ptrdiff_t>(n), data_.end(), ' ');
  }
  void Clear() noexcept { data_.fill(' '); }

  static constexpr std::size_t Size() noexcept { return N; }
  std::string_view View() const noexcept { return {data_.data(), N}; }
  std::string_view Clipped() const noexcept { return Clip(View()); }
  bool Blank() const noexcept { return Clipped().empty(); }
  operator std::string_view() const noexcept { return View(); }  // NOLINT

  // 0-based access to one character.
  char& operator[](std::size_t i) noexcept { return data_[i]; }
  char operator[](std::size_t i) const noexcept { return data_[i]; }

  friend bool operator==(const String&, const String&) = default;

 private:
  std::array<char, N> data_;
};

// CSTRING(N): null-terminated, at most N-1 bytes; a longer value is cut, never inside a character.
template <std::size_t N>
class CString {
 public:
  static_assert(N > 1);
  CString() noexcept { data_.fill('\0'); }
  CString(std::string_view value) noexcept { Assign(value); }  // NOLINT
  CString& operator=(std::string_view value) noexcept { Assign(value); return *this; }

  void Assign(std::string_view value) noexcept {
    value = value.substr(0, value.find('\0'));
    const auto n = WholeCharacters(value, N - 1);
    std::copy_n(value.data(), n, data_.data());
    std::fill(data_.begin() + static_cast<std::ptrdiff_t>(n), data_.end(), '\0');
  }
  void Clear() noexcept { data_.fill('\0'); }

  static constexpr std::size_t Capacity() noexcept { return N - 1; }
  std::string_view View() const noexcept { return {data_.data(), Length()}; }
  std::size_t Length() const noexcept {
    return static_cast<std::size_t>(std::find(data_.begin(), data_.end(), '\0') - data_.begin());
  }
  const char* CStr() const noexcept { return data_.data(); }
  operator std::string_view() const noexcept { return View(); }  // NOLINT

  friend bool operator==(const CString& a, const CString& b) noexcept { return a.View() == b.View(); }

 private:
  std::array<char, N> data_;
};

}  // namespace rt
