/*
 * Checks how rt::Message puts a box to the installed display, returns the button chosen and fails
 * when no answer can be had. In most tests the headless display stands in for a user: answers are
 * scripted first, Message takes them in order, and the boxes asked are read back afterwards. A box
 * without a usable answer throws NoAnswer, so a test ends instead of hanging. Further tests
 * register a secret and expect it masked both in that exception and in the kept boxes. The last
 * one asks from a module's load handler, which passes its result back through globals.
 */
#include <gtest/gtest.h>

#include <future>

#include "runtime/headless_display.h"
#include "runtime/message.h"
#include "runtime/module.h"
#include "runtime/secrets.h"
#include "runtime/window.h"
#include "testsupport/headless.h"

namespace {

using namespace std::chrono_literals;

struct LinesCase {
  const char* text;
  const char* lines;
};

TEST(MessageLines, BarsAndLineEndsBreakLines) {
  // A carriage return with its line feed counts as one break, so "\r\n\r\n" gives two line ends
  // and not four, while a lone "\r" gives one. Spaces beside a bar stay.
  const LinesCase cases[] = {
      {"Define Seguridad en tulva| para el Procedimiento :| ? Tulva:TreeApp",
       "Define Seguridad en tulva\n para el Procedimiento :\n ? Tulva:TreeApp"},
      {"'abc' not found.\r\n\r\nContinue search from beginning?", "'abc' not found.\n\nContinue search from beginning?"},
      {"one\rtwo\nthree", "one\ntwo\nthree"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::MessageLines(c.text), c.lines) << c.text;
}

using MessageTest = testsupport::HeadlessDisplayTest;

TEST_F(MessageTest, ScriptedAnswersAreGivenInOrderAndEveryBoxIsKept) {
  // Answers are used up first in, first out: the first box gets Cancel, the second Yes.
  display->ScriptAnswer(rt::Button::Cancel);
  display->ScriptAnswer(rt::Button::Yes);
  const auto asks = rt::Button::Yes | rt::Button::Cancel;
  EXPECT_EQ(rt::Message("a|b", "TULVA VERSION 3", rt::Icon::Information, asks, rt::Button::Cancel, 2), rt::Button::Cancel);
  EXPECT_EQ(rt::Message("second", "c", rt::Icon::Exclamation, asks), rt::Button::Yes);
  const auto asked = display->Messages();
  ASSERT_EQ(asked.size(), 2u);
  // The kept box holds the text after its bars became line ends, so "a|b" is found as "a\nb".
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
  // An answer is scripted this time, but Retry is not among the buttons offered, so the box counts
  // as unanswered too.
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
  // Taking the future after the thread has started is fine: the promise's shared state keeps a
  // value that was set earlier.
  auto answer = answered.get_future();
  ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(answer.get(), rt::Button::No);
  auto asked = display->WaitForMessage(1);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->thread, asker);
  // The thread uses answered by reference, so it has to end before this function returns.
  EXPECT_TRUE(rt::WaitForEnd(asker, 10s));
}

TEST(MessageWithoutDisplay, ThrowsNoAnswer) {
  // This test has no fixture to install a display, and clears whichever one an earlier test may
  // have left.
  rt::SetDisplay(nullptr);
  EXPECT_THROW(rt::Message("x"), rt::NoAnswer);
}

TEST_F(MessageTest, ABoxNamesTheAskingThreadsActiveWindow) {
  display->ScriptAnswer(rt::Button::Ok);
  display->ScriptAnswer(rt::Button::Ok);
  display->ScriptAnswer(rt::Button::Ok);
  rt::Message("sin ventana");
  rt::WindowLayout layout{.name = "Caja001", .caption = "Caja"};
  // Both windows use the same layout, so only their ids tell which one a box was asked over.
  rt::Window outer(layout);
  outer.Open();
  rt::Message("sobre la ventana");
  {
    rt::Window inner(layout);
    inner.Open();
    rt::Message("sobre la interior");
    // Read while inner is still open, since its id is compared below. The box asked before any
    // window opened carries 0.
    const auto asked = display->Messages();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].window, 0u);
    EXPECT_EQ(asked[1].window, outer.Id());
    EXPECT_EQ(asked[2].window, inner.Id());
  }
}

// A secret registered for the test's length only.
class SecretMessages : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    rt::AddSecret("hunter2");
  }
  void TearDown() override {
    // Secrets outlast a fixture unless removed, and one left behind would mask the texts of later
    // tests.
    rt::RemoveSecret("hunter2");
    MessageTest::TearDown();
  }
};

TEST_F(SecretMessages, NoAnswerAndTheKeptBoxesCarryTheTextMasked) {
  try {
    rt::Message("login failed: JPEREZ/hunter2", "Clave hunter2");
    FAIL() << "an unscripted box must throw";
  } catch (const rt::NoAnswer& none) {
    const std::string what = none.what();
    EXPECT_EQ(what.find("hunter2"), std::string::npos) << what;
    // Only the secret is replaced; the user name before the slash stays readable in the exception.
    EXPECT_NE(what.find("JPEREZ/<secret>"), std::string::npos) << what;
  }
  // The box is kept even though nobody answered it, and its caption is masked as well as its text.
  ASSERT_EQ(display->Messages().size(), 1u);
  EXPECT_EQ(display->Messages()[0].text, "login failed: JPEREZ/<secret>");
  EXPECT_EQ(display->Messages()[0].caption, "Clave <secret>");
}

TEST_F(SecretMessages, WithoutADisplayNoAnswerIsMaskedToo) {
  // With the display gone, the exception cannot owe its masking to the headless display.
  rt::SetDisplay(nullptr);
  try {
    rt::Message("login failed: JPEREZ/hunter2");
    FAIL() << "no display must throw";
  } catch (const rt::NoAnswer& none) {
    EXPECT_EQ(std::string(none.what()).find("hunter2"), std::string::npos) << none.what();
  }
}

// A display that refuses every box with its text as it stands.
class RefusingDisplay final : public rt::Display {
 public:
  void Show(std::shared_ptr<const rt::WindowSnapshot>) override {}
  void Closed(rt::WindowId) override {}
  // The exception is built here from the request, outside the headless display's own code.
  rt::Buttons Ask(const rt::MessageRequest& request) override { throw rt::NoAnswer(request.text); }
  void ReleaseWaiting() override {}
};

TEST_F(SecretMessages, WhateverDisplayRefusesTheTextLeavesMasked) {
  rt::SetDisplay(std::make_shared<RefusingDisplay>());
  try {
    rt::Message("login failed: JPEREZ/hunter2");
    FAIL() << "the display refuses";
  } catch (const rt::NoAnswer& none) {
    // The whole text is compared, so the refusal must arrive with the secret masked and nothing
    // else changed.
    EXPECT_STREQ(none.what(), "login failed: JPEREZ/<secret>");
  }
}

TEST_F(SecretMessages, TheHeadlessDisplayReleasesNobodyAndLaterBoxesStillWork) {
  // Nobody is waiting at this point; the call must not make the display refuse the box that
  // follows.
  display->ReleaseWaiting();
  display->ScriptAnswer(rt::Button::Yes);
  EXPECT_EQ(rt::Message("?", "", rt::Icon::Question, rt::Button::Yes | rt::Button::No), rt::Button::Yes);
}

namespace startup {
// The module entry is a plain function and can capture nothing, so it leaves its findings in these
// globals for the test to read.
rt::Buttons answer = rt::Button::None;
rt::ThreadNumber askedOn = 0;
void Entry(rt::ModuleNotification notification) {
  // The entry is called for the unload too. Without this check it would ask a second box, for
  // which no answer is scripted.
  if (notification != rt::ModuleNotification::ProcessAttach) return;
  askedOn = rt::ThisThread();
  answer = rt::Message("Politica de seguridad con errores", "WOX71", rt::Icon::Exclamation, rt::Button::Ok);
}
}  // namespace startup

TEST_F(MessageTest, ABoxAskedOnThreadOneWhileAModuleStartsIsAnsweredFromTheScript) {
  ASSERT_EQ(rt::ThisThread(), 1);  // the test runs where the host's display runs
  // Reset so that an answer left by an earlier run of the test cannot pass for this one.
  startup::answer = rt::Button::None;
  display->ScriptAnswer(rt::Button::Ok);
  {
    // Constructing the registration calls Entry on this thread, and the end of the block unloads
    // the module.
    rt::ModuleRegistration module("PRUEBA", &startup::Entry);
  }
  EXPECT_EQ(startup::askedOn, 1);
  EXPECT_EQ(startup::answer, rt::Button::Ok);
  ASSERT_EQ(display->Messages().size(), 1u);
  EXPECT_EQ(display->Messages()[0].thread, 1);
  // An exception from a module's handler is reported as a fault and does not reach the test, so a
  // refused box has to be looked for here.
  EXPECT_TRUE(display->Unanswered().empty());
}

}  // namespace
