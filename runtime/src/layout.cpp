/*
 * Reads the length from a picture's leading digits: "@s20" gives 20, and text after the digits is
 * ignored.
 */
#include "runtime/layout.h"

#include <limits>

namespace rt {

int PictureLength(std::string_view picture) noexcept {
  if (picture.size() < 3 || picture[0] != '@') return 0;
  const char kind = picture[1];
  if (kind != 's' && kind != 'S' && kind != 'k' && kind != 'K' && kind != 'p' && kind != 'P') return 0;
  long length = 0;
  std::size_t i = 2;
  for (; i < picture.size() && picture[i] >= '0' && picture[i] <= '9'; ++i) {
    length = length * 10 + (picture[i] - '0');
    // Tested after each digit, so the cast below always fits; too large gives 0.
    if (length > std::numeric_limits<int>::max()) return 0;
  }
  return i > 2 && length > 0 ? static_cast<int>(length) : 0;
}

}  // namespace rt
