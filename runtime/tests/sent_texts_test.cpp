#include "runtime/sent_texts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

namespace {

constexpr rt::FieldNo Name = 1, Notes = 2, Password = 3;

// A picture of a window with two entries and a secret one, drawn once the window had taken input
// number `taken`.
rt::WindowSnapshot Picture(std::uint64_t taken) {
  rt::WindowSnapshot shot;
  shot.inputTaken = taken;
  for (const auto& [no, secret, value] : {std::tuple(Name, false, "nombre"), std::tuple(Notes, false, "notas"),
                                           std::tuple(Password, true, "")}) {
    auto& control = shot.controls.emplace_back();
    control.layout = {.no = no, .kind = rt::ControlKind::Entry, .secret = secret};
    control.value = value;
  }
  return shot;
}

// Each text stands until a picture has taken its number, each field on its own; a secret is never
// kept.
TEST(SentTexts, EachTextStandsUntilAPictureHasTakenIt) {
  rt::SentTexts sent;
  const auto before = Picture(3);
  sent.Sent(before, Name, "uno", 5);
  sent.Sent(before, Notes, "dos", 7);
  sent.Sent(before, Password, "clave", 8);
  EXPECT_EQ(sent.Pending(Password), nullptr);
  const auto steps = {std::tuple(4, "uno", "dos"), std::tuple(5, "nombre", "dos"), std::tuple(6, "nombre", "dos"),
                      std::tuple(7, "nombre", "notas")};
  for (const auto& [taken, name, notes] : steps) {
    const auto shot = Picture(static_cast<std::uint64_t>(taken));
    sent.Answered(shot);
    EXPECT_EQ(sent.Shown(*shot.Control(Name)), name) << "taken " << taken;
    EXPECT_EQ(sent.Shown(*shot.Control(Notes)), notes) << "taken " << taken;
  }
  EXPECT_EQ(sent.Pending(Name), nullptr);
  EXPECT_EQ(sent.Pending(Notes), nullptr);
}

// A later text from the same entry takes the place of the earlier one.
TEST(SentTexts, ALaterTextTakesThePlaceOfTheEarlier) {
  rt::SentTexts sent;
  const auto before = Picture(0);
  sent.Sent(before, Name, "uno", 1);
  sent.Sent(before, Name, "otro", 2);
  sent.Answered(Picture(1));
  ASSERT_NE(sent.Pending(Name), nullptr);
  EXPECT_EQ(*sent.Pending(Name), "otro");
}

}  // namespace
