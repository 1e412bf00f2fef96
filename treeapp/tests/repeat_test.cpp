// Doing it again: a second menu on the thread of a first one starts from cleared request and
// response codes, and the search's restart from the top leaves row 1 highlighted when it finds
// nothing either.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu_fixture.h"

namespace {

using menu_test::MenuTest;
using ::testing::ElementsAre;
namespace Field = TULVA::treeapp::Field;

using Repeat = MenuTest;

// Refused twice on one thread: the first run leaves its response in GLOBALRESPONSE; the second
// start-up has cleared both codes before it asks the security service anything.
TEST_F(Repeat, ASecondMenuOnTheSameThreadAsksWithBothCodesCleared) {
  doubles::AnswerVerifi("Tulva:TreeApp", 0);
  int firstResponse = -1;
  int secondResponse = -1;
  const rt::ThreadNumber thread = rt::Start(
      [&] {
        RD71::GLOBALREQUEST.Get() = 3;
        TULVA::TREEAPP();
        firstResponse = RD71::GLOBALRESPONSE.Get();
        RD71::GLOBALREQUEST.Get() = 4;
        TULVA::TREEAPP();
        secondResponse = RD71::GLOBALRESPONSE.Get();
      },
      0, "dos menus");
  ASSERT_NE(thread, 0);
  ASSERT_TRUE(rt::WaitForEnd(thread, menu_test::Patience)) << "the two refused menus did not end";
  const auto asked = doubles::CallsTo("O_VERIFI");
  ASSERT_EQ(asked.size(), 2u);
  ASSERT_NE(firstResponse, 0);  // the first run's response stands when the second starts
  EXPECT_EQ(secondResponse, firstResponse);
  for (const auto& call : asked) {
    EXPECT_EQ(call.request, 0) << call;
    EXPECT_EQ(call.response, 0) << call;
  }
}

// A miss, Yes, and a miss again from row 1 answered No: row 1 stays highlighted, the tree list
// has the focus, and both prompts said the same.
TEST_F(Repeat, YesHighlightsRowOneBeforeTheRepeatFromTheTop) {
  doubles::AnswerVerifiOthers(0);
  doubles::AnswerVerifi("Tulva:TreeApp", 1);
  OpenMenu();
  display->Highlight(window, Field::List1, 25);
  Settle();
  display->ScriptAnswer(rt::Button::Yes);
  display->ScriptAnswer(rt::Button::No);
  Type(Field::loc_find, "Administracion");  // none of the thirty evaluation entries
  const auto boxes = display->Messages();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, boxes[1].text);
  EXPECT_EQ(Control(Field::List1).selectedRow, 1);
  EXPECT_EQ(Shot()->focus, Field::List1);
}

}  // namespace
