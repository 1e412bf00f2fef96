/*
 * Each case opens a window of four buttons, pairs two of them in a toolbar and posts one event.
 * NextEvent must make that event current before TakeEvent is handed the window. The test then
 * checks TakeEvent's answer and which field the next event names, so a forwarded press is seen as
 * an event of the window itself.
 */
#include "classlib/toolbar_class.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/layout.h"
#include "runtime/window.h"
#include "testsupport/events.h"

namespace {

constexpr rt::FieldNo InsertButton = 1;  // on the toolbar
constexpr rt::FieldNo InsertTarget = 2;  // the window's own button
constexpr rt::FieldNo OtherButton = 3;
// Never given to the toolbar, so its press comes only from the test's own Post.
constexpr rt::FieldNo Sentinel = 4;

rt::WindowLayout ToolbarWindow() {
  rt::WindowLayout layout;
  layout.name = "Tulva002";
  layout.caption = "Barra";
  // The number makes each button distinct: field 1 is "?Button1" with the text "B1".
  for (const rt::FieldNo no : {InsertButton, InsertTarget, OtherButton, Sentinel}) {
    rt::ControlLayout control;
    control.no = no;
    control.name = "?Button" + std::to_string(no);
    control.kind = rt::ControlKind::Button;
    control.text = "B" + std::to_string(no);
    layout.controls.push_back(control);
  }
  return layout;
}

struct ToolbarCase {
  const char* name;
  rt::EventCode event;
  rt::FieldNo field;
  bool killed;  // the toolbar was killed before the event
  bool taken;
  rt::FieldNo nextField;  // what NextEvent delivers after TakeEvent
};

class ToolbarEvents : public ::testing::TestWithParam<ToolbarCase> {};

TEST_P(ToolbarEvents, ForwardsOnlyPressesOfRegisteredButtons) {
  const ToolbarCase& c = GetParam();
  rt::Window window(ToolbarWindow());
  window.Open();
  ASSERT_TRUE(testsupport::NextEvent(window, "the opening"));  // the window's own event comes first
  ASSERT_EQ(window.CurrentEvent(), rt::Event::OpenWindow);
  ToolbarClass toolbar;
  toolbar.Init();
  toolbar.AddTarget(InsertButton, InsertTarget);
  // Killed after the pair is registered, so a refusal here comes from Kill and not from a missing
  // pair.
  if (c.killed) toolbar.Kill();

  window.Post(c.event, c.field);
  ASSERT_TRUE(testsupport::NextEvent(window, "the posted event"));
  ASSERT_EQ(window.CurrentEvent(), c.event);
  ASSERT_EQ(window.CurrentField(), c.field);
  EXPECT_EQ(toolbar.TakeEvent(window), c.taken);

  // The sentinel comes right behind anything TakeEvent posted, so the wait always ends.
  window.Post(rt::Event::Accepted, Sentinel);
  ASSERT_TRUE(testsupport::NextEvent(window, "what TakeEvent posted, or the sentinel"));
  EXPECT_EQ(window.CurrentEvent(), rt::Event::Accepted);
  // Both possible arrivals are Accepted, so the field tells them apart: 2 is the forwarded press,
  // 4 the sentinel.
  EXPECT_EQ(window.CurrentField(), c.nextField);
  window.Close();
}

// Every later case changes one input of the first: the field, the event or the kill. The target's
// own press must not be taken, or a forwarded press could be forwarded again.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolbarEvents,
    ::testing::Values(ToolbarCase{"PressOfRegisteredButton", rt::Event::Accepted, InsertButton, false, true, InsertTarget},
                      ToolbarCase{"PressOfOtherButton", rt::Event::Accepted, OtherButton, false, false, Sentinel},
                      ToolbarCase{"PressOfTheTargetItself", rt::Event::Accepted, InsertTarget, false, false, Sentinel},
                      ToolbarCase{"OtherEventOnRegisteredButton", rt::Event::Selected, InsertButton, false, false, Sentinel},
                      ToolbarCase{"PressAfterKill", rt::Event::Accepted, InsertButton, true, false, Sentinel}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
