#include "runtime/text.h"

#include <algorithm>
#include <limits>

namespace rt {
namespace {

constexpr char UpperAscii(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr unsigned char Byte(char c) noexcept { return static_cast<unsigned char>(c); }

// Folds the character that starts at `at` into `out` (one or two bytes) and returns how many bytes
// of `text` it took. Latin-1 small letters U+00E0..U+00FE (but the sign U+00F7) are C3 A0..C3 BE in
// UTF-8 and their capitals C3 80..C3 9E; U+00FF becomes U+0178 (C5 B8).
std::size_t FoldAt(std::string_view text, std::size_t at, char out[2], std::size_t& produced) noexcept {
  const char c = text[at];
  if (Byte(c) == 0xC3 && at + 1 < text.size() && (Byte(text[at + 1]) & 0xC0) == 0x80) {
    const auto next = Byte(text[at + 1]);
    out[0] = c;
    if (next >= 0xA0 && next <= 0xBE && next != 0xB7) {
      out[1] = static_cast<char>(next - 0x20);
    } else if (next == 0xBF) {
      out[0] = static_cast<char>(0xC5);
      out[1] = static_cast<char>(0xB8);
    } else {
      out[1] = text[at + 1];
    }
    produced = 2;
    return 2;
  }
  out[0] = UpperAscii(c);
  produced = 1;
  return 1;
}

// The pass both folds begin with: `text` into `out`, at its size, with its ASCII letters in upper
// case, in one pass without branches. Whether the text has a byte beyond ASCII.
bool UpperAsciiInto(std::string_view text, std::string& out) {
  const std::size_t size = text.size();
  out.resize(size);
  char* to = out.data();
  unsigned char high = 0;
  for (std::size_t at = 0; at < size; ++at) {
    const char c = text[at];
    high |= Byte(c);
    to[at] = UpperAscii(c);
  }
  return (high & 0x80) != 0;
}

}  // namespace

void UpperInto(std::string_view text, std::string& out) {
  // Folding keeps the size in bytes, so the result is written in place: ASCII letters first, then,
  // only when the text has bytes beyond ASCII, the Latin-1 letters. Only a C3 followed by a
  // continuation byte folds there, and no continuation byte is a C3, so a scan that looks at C3
  // bytes alone pairs the bytes as FoldAt does.
  if (!UpperAsciiInto(text, out)) return;
  const std::size_t size = text.size();
  char* to = out.data();
  char folded[2];
  std::size_t produced = 0;
  for (std::size_t at = 0; at < size;) {
    if (Byte(text[at]) != 0xC3) {
      ++at;
      continue;
    }
    const std::size_t took = FoldAt(text, at, folded, produced);
    for (std::size_t i = 0; i < produced; ++i) to[at + i] = folded[i];
    at += took;
  }
}

namespace {
// The letter that a search compares for each of U+00C0..U+00FF (C3 80..C3 BF in UTF-8); 0 where
// the character keeps its own upper-case form (Æ, Ð, Þ, ß and the signs × and ÷).
constexpr char Unaccented[64] = {
    'A', 'A', 'A', 'A', 'A', 'A', 0,   'C', 'E', 'E', 'E', 'E', 'I', 'I', 'I', 'I',  // C0..CF
    0,   'N', 'O', 'O', 'O', 'O', 'O', 0,   'O', 'U', 'U', 'U', 'U', 'Y', 0,   0,    // D0..DF
    'A', 'A', 'A', 'A', 'A', 'A', 0,   'C', 'E', 'E', 'E', 'E', 'I', 'I', 'I', 'I',  // E0..EF
    0,   'N', 'O', 'O', 'O', 'O', 'O', 0,   'O', 'U', 'U', 'U', 'U', 'Y', 0,   'Y',  // F0..FF
};
}  // namespace

void SearchFoldInto(std::string_view text, std::string& out) {
  // ASCII first; then, only when the text has bytes beyond ASCII, the Latin-1 letters, written over
  // the folded text from its front (a letter never grows).
  if (!UpperAsciiInto(text, out)) return;
  const std::size_t size = text.size();
  char* to = out.data();
  std::size_t kept = 0;
  for (std::size_t at = 0; at < size;) {
    const auto c = Byte(to[at]);
    const auto next = at + 1 < size ? Byte(to[at + 1]) : 0;
    if (c == 0xC3 && (next & 0xC0) == 0x80) {
      if (const char plain = Unaccented[next - 0x80]; plain != 0) {
        to[kept++] = plain;
      } else {
        to[kept++] = to[at];
        // æ, ð and þ to their capitals; ÷ and the capitals as they are.
        to[kept++] = static_cast<char>(next >= 0xA0 && next != 0xB7 ? next - 0x20 : next);
      }
      at += 2;
    } else if (c == 0xC5 && next == 0xB8) {
      to[kept++] = 'Y';  // Ÿ, the capital of ÿ
      at += 2;
    } else {
      to[kept++] = to[at++];
    }
  }
  out.resize(kept);
}

std::string SearchFold(std::string_view text) {
  std::string folded;
  SearchFoldInto(text, folded);
  return folded;
}

std::string Upper(std::string_view text) {
  std::string folded;
  UpperInto(text, folded);
  return folded;
}

// The folded bytes of a text, one at a time.
class FoldedBytes {
 public:
  explicit FoldedBytes(std::string_view text) noexcept : text_(text) {}
  bool Next(char& byte) noexcept {
    if (used_ == produced_) {
      if (at_ >= text_.size()) return false;
      at_ += FoldAt(text_, at_, out_, produced_);
      used_ = 0;
    }
    byte = out_[used_++];
    return true;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  char out_[2] = {};
  std::size_t produced_ = 0;
  std::size_t used_ = 0;
};

bool SameName(std::string_view a, std::string_view b) noexcept {
  a = Clip(a);
  b = Clip(b);
  if (a.size() != b.size()) return false;  // folding keeps the size in bytes
  FoldedBytes foldedA(a);
  FoldedBytes foldedB(b);
  char byteA = 0;
  char byteB = 0;
  while (foldedA.Next(byteA)) {
    if (!foldedB.Next(byteB) || byteA != byteB) return false;
  }
  return true;
}

long InString(std::string_view needle, std::string_view haystack, long step, long start) noexcept {
  if (step <= 0) step = 1;
  if (needle.size() > haystack.size()) return 0;
  // Last 1-based position at which the needle still fits (size + 1 for an empty needle).
  const auto lastFit = haystack.size() - needle.size() + 1;
  if (lastFit > static_cast<std::size_t>(std::numeric_limits<long>::max())) return 0;
  const auto last = static_cast<long>(lastFit);

  // Positions before 1 do not exist: move on to the first one of the series that does, in
  // unsigned arithmetic so that no start or step can overflow.
  long position = start;
  if (position < 1) {
    const auto gap = 1UL - static_cast<unsigned long>(start);
    const auto ustep = static_cast<unsigned long>(step);
    const auto steps = gap / ustep + (gap % ustep != 0 ? 1 : 0);
    position = static_cast<long>(static_cast<unsigned long>(start) + steps * ustep);
  }
  if (step == 1) {
    // Every position from here on: the library's scan, which looks for the first byte first.
    if (position > last) return 0;
    const auto found = haystack.find(needle, static_cast<std::size_t>(position - 1));
    return found == std::string_view::npos ? 0 : static_cast<long>(found) + 1;
  }
  while (position <= last) {
    if (haystack.substr(static_cast<std::size_t>(position - 1), needle.size()) == needle) return position;
    if (step > last - position) break;
    position += step;
  }
  return 0;
}

std::string ZeroPadded(long value, int width) {
  // The magnitude in unsigned form keeps the most negative long representable.
  auto magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (width > 0 && digits.size() < static_cast<std::size_t>(width)) {
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  }
  return value < 0 ? "-" + digits : digits;
}

std::string ValidUtf8(std::string_view text) {
  // Most texts are ASCII: those are valid as they stand.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(text);
  }
  std::string out;
  out.reserve(text.size());
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char lead = byte(at);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                          : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    bool whole = length != 0 && at + length <= text.size();
    for (std::size_t i = 1; whole && i < length; ++i) whole = (byte(at + i) & 0xC0) == 0x80;
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    if (whole && length == 3) {
      const unsigned char next = byte(at + 1);
      whole = !(lead == 0xE0 && next < 0xA0) && !(lead == 0xED && next > 0x9F);
    }
    if (whole && length == 4) {
      const unsigned char next = byte(at + 1);
      whole = !(lead == 0xF0 && next < 0x90) && !(lead == 0xF4 && next > 0x8F);
    }
    if (!whole) {
      out += "\xEF\xBF\xBD";
      ++at;
      continue;
    }
    out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

}  // namespace rt
