#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "runtime/events.h"
#include "runtime/headless_display.h"
#include "runtime/threads.h"
#include "runtime/window.h"
#include "testsupport/events.h"
#include "testsupport/headless.h"

namespace {

using namespace std::chrono_literals;

TEST(Events, ANotificationReachesAnotherThreadWithItsSenderAndParameter) {
  std::promise<rt::EventRecord> got;
  std::promise<void> ready;
  // The receiver signals ready before it waits, and the test notifies only after that signal. If
  // no event comes, the promise stays unset and the timed wait on its future fails.
  const auto receiver = rt::Start([&] {
    rt::ThisThread();
    ready.set_value();
    if (auto event = rt::WaitEvent(10s)) got.set_value(*event);
  }, 0);
  ASSERT_EQ(ready.get_future().wait_for(10s), std::future_status::ready);
  rt::Notify(2, 42, receiver);
  auto future = got.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  const auto event = future.get();
  EXPECT_EQ(event.code, rt::Event::Notify);
  EXPECT_EQ(event.notification.code, 2);
  EXPECT_EQ(event.notification.sender, rt::ThisThread());
  EXPECT_EQ(event.notification.parameter, 42);
  EXPECT_TRUE(rt::WaitForEnd(receiver, 10s));
}

// Waiting for the end first makes sure the thread is gone when the posts are made. There is no
// result to compare; the test passes when all three calls return normally.
TEST(Events, PostingToAThreadThatHasEndedIsDropped) {
  const auto gone = rt::Start([] {}, 0);
  ASSERT_TRUE(rt::WaitForEnd(gone, 10s));
  rt::Post(99999, 0, gone);
  rt::Notify(2, 1, gone);
  rt::PostToWindow(123456789, rt::EventRecord{.code = rt::Event::Accepted});
  SUCCEED();
}

// Thread 0 is nobody for a notification: unlike a post, it never means the calling thread.
TEST(Events, ANotificationToThreadZeroGoesNowhere) {
  rt::TakePending();
  // The queue was emptied just before, so an event found afterwards could only be this
  // notification gone to the caller.
  rt::Notify(2, 7, 0);
  EXPECT_TRUE(rt::TakePending().empty());
}

TEST(Events, WaitEventGivesUpWhenNothingArrives) {
  rt::TakePending();
  EXPECT_FALSE(rt::WaitEvent(10ms).has_value());
}

TEST(Events, OwnPostsArriveInOrderAndTheKeyboardBufferMarksTheNextOne) {
  rt::TakePending();
  rt::Post(1024);
  // Pressed after 1024 was posted, yet 1024 carries it: the key is attached when an event is
  // taken, not when it is posted.
  rt::PressKey(rt::Key::MouseLeft2);
  rt::Post(rt::Event::Accepted, 2);
  const auto pending = rt::TakePending();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].code, 1024);
  EXPECT_EQ(pending[0].key, rt::Key::MouseLeft2);  // the key is taken by the next event taken
  EXPECT_EQ(pending[1].code, rt::Event::Accepted);
  EXPECT_EQ(pending[1].field, 2);
  EXPECT_EQ(pending[1].key, rt::Key::None);
}

TEST(Events, TheWakeHandlerHearsOfEveryPostToItsThread) {
  // Atomic because the posts come from two threads.
  std::atomic<int> wakes{0};
  rt::SetWakeHandler([&wakes] { ++wakes; });
  // The notification is addressed to thread 1, so the test relies on running as that thread.
  // Together with the thread's own post below it makes two wakes and two pending events.
  const auto poster = rt::Start([] { rt::Notify(1, 0, 1); }, 0);
  ASSERT_TRUE(rt::WaitForEnd(poster, 10s));
  rt::Post(99999);
  // Removes the handler, which refers to a local variable, before that variable goes out of scope.
  rt::SetWakeHandler(nullptr);
  EXPECT_EQ(wakes.load(), 2);
  EXPECT_EQ(rt::TakePending().size(), 2u);
}

constexpr rt::FieldNo Button = 1, Other = 2;

rt::WindowLayout OneButton() {
  rt::WindowLayout layout{.name = "Prueba", .caption = "Prueba"};
  layout.controls = {{.no = Button, .name = "?Button1", .kind = rt::ControlKind::Button},
                     {.no = Other, .name = "?Button2", .kind = rt::ControlKind::Button}};
  return layout;
}

struct ThreadEventCase {
  const char* name;
  // A plain function pointer, so the lambdas given for it cannot capture anything.
  void (*send)();  // sends to the calling thread, naming no window
  rt::EventCode code;
};

class ThreadEvents : public ::testing::TestWithParam<ThreadEventCase> {};

TEST_P(ThreadEvents, AnEventForTheThreadOutlivesANestedWindowThatNeverTookIt) {
  rt::TakePending();
  rt::Window outer(OneButton());
  outer.Open();
  ASSERT_TRUE(testsupport::NextEvent(outer, "the outer opening"));
  {
    rt::Window inner(OneButton());  // the security definition window, opened from the menu
    inner.Open();
    GetParam().send();
    inner.Post(rt::Event::Accepted, Button);  // addressed to the inner window: dies with it
    inner.Close();
  }
  outer.Post(1025);
  ASSERT_TRUE(testsupport::NextEvent(outer, "the event for the thread"));
  ASSERT_EQ(outer.CurrentEvent(), GetParam().code);  // lost, the outer window would take 1025 first
  EXPECT_EQ(outer.Current().window, outer.Id());
  ASSERT_TRUE(testsupport::NextEvent(outer, "event 1025"));
  EXPECT_EQ(outer.CurrentEvent(), 1025);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ThreadEvents,
    ::testing::Values(ThreadEventCase{"Notification", [] { rt::Notify(2, 7, rt::ThisThread()); }, rt::Event::Notify},
                      ThreadEventCase{"Event99999", [] { rt::Post(99999, 0, rt::ThisThread()); }, 99999},
                      ThreadEventCase{"Event1024", [] { rt::Post(1024); }, 1024}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Events, ANestedWindowThatIsActiveTakesTheThreadsEvents) {
  rt::TakePending();
  rt::Window outer(OneButton());
  outer.Open();
  rt::Window inner(OneButton());
  inner.Open();
  rt::Post(1024);
  ASSERT_TRUE(testsupport::NextEvent(inner, "the opening"));
  EXPECT_EQ(inner.CurrentEvent(), rt::Event::OpenWindow);
  ASSERT_TRUE(testsupport::NextEvent(inner, "event 1024"));
  EXPECT_EQ(inner.CurrentEvent(), 1024);
  EXPECT_EQ(inner.Current().window, inner.Id());
}

TEST(Events, TheKeyboardBufferGoesToTheNextEventHandledNotToOneDropped) {
  const testsupport::HeadlessScreen screen;
  const auto& display = screen.display;
  rt::Window window(OneButton());
  window.Open();
  ASSERT_TRUE(testsupport::NextEvent(window, "the opening"));
  window.SetDisabled(Other, true);
  display->Press(window.Id(), Other);  // dropped: the button is disabled
  rt::PressKey(rt::Key::MouseLeft2);
  window.Post(rt::Event::Accepted, Button);
  window.Post(1024);
  ASSERT_TRUE(testsupport::NextEvent(window, "an event of Button"));
  EXPECT_EQ(window.CurrentField(), Button);
  EXPECT_EQ(window.CurrentKey(), rt::Key::MouseLeft2);
  ASSERT_TRUE(testsupport::NextEvent(window, "event 1024"));
  EXPECT_EQ(window.CurrentEvent(), 1024);
  EXPECT_EQ(window.CurrentKey(), rt::Key::None);
  window.Close();
}

TEST(Events, APostToAClosedWindowLeavesNothingInTheQueue) {
  rt::TakePending();
  rt::Window window(OneButton());
  window.Open();
  // Kept from before the close, so that posting by id can be tried as well as posting through the
  // window object.
  const auto id = window.Id();
  window.Close();
  window.Post(rt::Event::Accepted, Button);
  rt::PostToWindow(id, rt::EventRecord{.code = rt::Event::Accepted, .field = Button});
  EXPECT_TRUE(rt::TakePending().empty());
}

TEST(Events, AWindowsEventsAreHandledOnTheThreadThatOwnsIt) {
  const testsupport::HeadlessScreen screen;
  const auto& display = screen.display;
  std::promise<rt::WindowId> opened;
  std::promise<rt::ThreadNumber> handledOn;
  // The window is created, opened and read on this one thread, while the press comes from the
  // test's thread. Closing it inside the loop makes NextEvent return false, which ends the thread
  // and keeps the promise from being set twice.
  const auto owner = rt::Start([&] {
    rt::Window window(OneButton());
    window.Open();
    opened.set_value(window.Id());
    while (window.NextEvent()) {
      if (window.CurrentEvent() == rt::Event::Accepted) {
        handledOn.set_value(rt::ThisThread());
        window.Close();
      }
    }
  }, 0);
  auto id = opened.get_future();
  ASSERT_EQ(id.wait_for(10s), std::future_status::ready);
  display->Press(id.get(), Button);
  auto handled = handledOn.get_future();
  ASSERT_EQ(handled.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(handled.get(), owner);
  EXPECT_NE(owner, rt::ThisThread());
  EXPECT_TRUE(rt::WaitForEnd(owner, 10s));
}

}  // namespace
