#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "runtime/events.h"
#include "runtime/threads.h"

namespace {

using namespace std::chrono_literals;

TEST(Events, ANotificationReachesAnotherThreadWithItsSenderAndParameter) {
  std::promise<rt::EventRecord> got;
  std::promise<void> ready;
  const auto receiver = rt::Start([&] {
    rt::ThisThread();
    ready.set_value();
    if (auto event = rt::WaitEvent(10s)) got.set_value(*event);
  }, 0);
  ASSERT_EQ(ready.get_future().wait_for(10s), std::future_status::ready);
  rt::Notify(2, receiver, 42);
  auto future = got.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  const auto event = future.get();
  EXPECT_EQ(event.code, rt::Event::Notify);
  EXPECT_EQ(event.notification.code, 2);
  EXPECT_EQ(event.notification.sender, rt::ThisThread());
  EXPECT_EQ(event.notification.parameter, 42);
  EXPECT_TRUE(rt::WaitForEnd(receiver, 10s));
}

TEST(Events, PostingToAThreadThatHasEndedIsDropped) {
  const auto gone = rt::Start([] {}, 0);
  ASSERT_TRUE(rt::WaitForEnd(gone, 10s));
  rt::Post(99999, 0, gone);
  rt::Notify(2, gone, 1);
  rt::PostToWindow(123456789, rt::EventRecord{.code = rt::Event::Accepted});
  SUCCEED();
}

TEST(Events, WaitEventGivesUpWhenNothingArrives) {
  rt::TakePending();
  EXPECT_FALSE(rt::WaitEvent(10ms).has_value());
}

TEST(Events, OwnPostsArriveInOrderAndTheKeyboardBufferMarksTheNextOne) {
  rt::TakePending();
  rt::Post(1024);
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
  std::atomic<int> wakes{0};
  rt::SetWakeHandler([&wakes] { ++wakes; });
  const auto poster = rt::Start([] { rt::Notify(1, 1, 0); }, 0);
  ASSERT_TRUE(rt::WaitForEnd(poster, 10s));
  rt::Post(99999);
  rt::SetWakeHandler(nullptr);
  EXPECT_EQ(wakes.load(), 2);
  EXPECT_EQ(rt::TakePending().size(), 2u);
}

}  // namespace
