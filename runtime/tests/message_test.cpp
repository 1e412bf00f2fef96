#include <gtest/gtest.h>

#include <future>

#include "runtime/headless_display.h"
#include "runtime/message.h"

namespace {

using namespace std::chrono_literals;

struct LinesCase {
  const char* text;
  const char* lines;
};

TEST(MessageLines, BarsAndLineEndsBreakLines) {
  const LinesCase cases[] = {
      {"Define Seguridad en tulva| para el Procedimiento :| ? Tulva:TreeApp",
       "Define Seguridad en tulva\n para el Procedimiento :\n ? Tulva:TreeApp"},
      {"'abc' not found.\r\n\r\nContinue search from beginning?", "'abc' not found.\n\nContinue search from beginning?"},
      {"one\rtwo\nthree", "one\ntwo\nthree"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::MessageLines(c.text), c.lines) << c.text;
}

class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override { rt::SetDisplay(display); }
  void TearDown() override { rt::SetDisplay(nullptr); }
  std::shared_ptr<rt::HeadlessDisplay> display = std::make_shared<rt::HeadlessDisplay>();
};

TEST_F(MessageTest, ScriptedAnswersAreGivenInOrderAndEveryBoxIsKept) {
  display->ScriptAnswer(rt::Button::Cancel);
  display->ScriptAnswer(rt::Button::Yes);
  const auto asks = rt::Button::Yes | rt::Button::Cancel;
  EXPECT_EQ(rt::Message("a|b", "TULVA VERSION 3", rt::Icon::Information, asks, rt::Button::Cancel, 2), rt::Button::Cancel);
  EXPECT_EQ(rt::Message("second", "c", rt::Icon::Exclamation, asks), rt::Button::Yes);
  const auto asked = display->Messages();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, "a\nb");
  EXPECT_EQ(asked[0].caption, "TULVA VERSION 3");
  EXPECT_EQ(asked[0].icon, rt::Icon::Information);
  EXPECT_EQ(asked[0].buttons, asks);
  EXPECT_EQ(asked[0].defaultButton, rt::Button::Cancel);
  EXPECT_EQ(asked[0].style, 2u);
  EXPECT_EQ(asked[0].thread, rt::ThisThread());
}

TEST_F(MessageTest, AnUnscriptedBoxFailsLoudlyInsteadOfHanging) {
  EXPECT_THROW(rt::Message("nobody answers"), rt::NoAnswer);
  display->ScriptAnswer(rt::Button::Retry);
  EXPECT_THROW(rt::Message("not offered", "", rt::Icon::None, rt::Button::Yes | rt::Button::No), rt::NoAnswer);
  ASSERT_EQ(display->Unanswered().size(), 2u);
  EXPECT_EQ(display->Unanswered()[0].text, "nobody answers");
}

TEST_F(MessageTest, TheAskingThreadWaitsForTheAnswer) {
  std::promise<rt::Buttons> answered;
  display->ScriptAnswer(rt::Button::No);
  const auto asker = rt::Start([&] {
    answered.set_value(rt::Message("?", "", rt::Icon::Question, rt::Button::Yes | rt::Button::No));
  }, 0);
  auto answer = answered.get_future();
  ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(answer.get(), rt::Button::No);
  auto asked = display->WaitForMessage(1);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->thread, asker);
  EXPECT_TRUE(rt::WaitForEnd(asker, 10s));
}

TEST(MessageWithoutDisplay, ThrowsNoAnswer) {
  rt::SetDisplay(nullptr);
  EXPECT_THROW(rt::Message("x"), rt::NoAnswer);
}

}  // namespace
