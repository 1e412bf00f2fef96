#include "runtime/text.h"

#include <limits>

namespace rt {
namespace {

constexpr char UpperAscii(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string Upper(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = UpperAscii(c);
  return folded;
}

bool SameKey(std::string_view a, std::string_view b) noexcept {
  a = Clip(a);
  b = Clip(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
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

}  // namespace rt
