#include <gtest/gtest.h>

#include <string>

#include "runtime/images.h"

namespace {

// Each test registers under names of its own and removes them, so order and repetition do not matter.
class Images : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* name : {"expandir.ico", "subir1.ico", "contraer.ico", "mano.cur"}) rt::UnregisterImage(name);
  }
};

TEST_F(Images, ADisplayFindsAModulesImagesByNameInAnyCase) {
  rt::RegisterImage("expandir.ico", {"svg", "<svg>+</svg>"});
  rt::RegisterImage("mano.cur", {"png", std::string("\x89PNG\0\x01", 6)});
  struct Case {
    const char* asked;
    const char* format;  // nullptr: not found
    std::string bytes;
  };
  const Case cases[] = {
      {"expandir.ico", "svg", "<svg>+</svg>"},
      {"EXPANDIR.ICO", "svg", "<svg>+</svg>"},
      {"Mano.Cur", "png", std::string("\x89PNG\0\x01", 6)},
      {"contraer.ico", nullptr, ""},
      {"", nullptr, ""},
  };
  for (const auto& c : cases) {
    const auto found = rt::FindImage(c.asked);
    if (c.format == nullptr) {
      EXPECT_FALSE(found) << c.asked;
      continue;
    }
    ASSERT_TRUE(found) << c.asked;
    EXPECT_EQ(found->format, c.format) << c.asked;
    EXPECT_EQ(found->bytes, c.bytes) << c.asked;  // bytes kept whole, a zero byte included
  }
}

TEST_F(Images, ALaterRegistrationReplacesAndUnregisteringRemoves) {
  rt::RegisterImage("subir1.ico", {"svg", "uno"});
  rt::RegisterImage("SUBIR1.ICO", {"png", "dos"});
  auto found = rt::FindImage("subir1.ico");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->format, "png");
  EXPECT_EQ(found->bytes, "dos");
  rt::UnregisterImage("Subir1.ico");
  EXPECT_FALSE(rt::FindImage("subir1.ico"));
  rt::UnregisterImage("subir1.ico");  // twice is harmless
}

}  // namespace
