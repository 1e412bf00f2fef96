#include "runtime/layout.h"

#include <string_view>

#include <gtest/gtest.h>

namespace {

// An entry's picture "@<kind><digits>" limits its text when the kind is a string (s), a key-in
// (k) or a pattern (p), in either case; any other picture sets no limit.
TEST(LayoutPicture, GivesTheLengthAnEntryAllows) {
  struct Case {
    std::string_view picture;
    int length;
  };
  const Case cases[] = {
      {"@s255", 255},
      {"@S6", 6},
      {"@k12", 12},
      {"@K3", 3},
      {"@p40", 40},
      {"@P7", 7},
      {"@s20@", 20},  // the digits end the length
      {"@s1", 1},
      {"@s2147483647", 2147483647},
      {"@s2147483648", 0},  // more than an int holds
      {"@s99999999999999999999", 0},
      {"@s0", 0},
      {"@n6", 0},  // a number's picture
      {"@d6", 0},
      {"@s", 0},
      {"@sx5", 0},
      {"s255", 0},
      {"ss12", 0},  // a picture starts with '@'
      {"xs5", 0},
      {"", 0},
      {"@", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::PictureLength(c.picture), c.length) << "'" << c.picture << "'";
}

}  // namespace
