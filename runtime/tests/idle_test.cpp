#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "runtime/events.h"
#include "runtime/headless_display.h"
#include "runtime/window.h"
#include "testsupport/headless.h"

namespace {

using namespace std::chrono_literals;

constexpr rt::FieldNo Count = 1, Hold = 2, Open = 3;
constexpr auto Bound = 10s;
// How long a wait that must not succeed is given: it fails for a reason that does not pass with time.
constexpr auto NotIdle = 50ms;

rt::WindowLayout CounterLayout() {
  rt::WindowLayout layout{.name = "Cuenta001", .caption = "Cuenta"};
  layout.controls = {
      {.no = Count, .name = "?Button1", .kind = rt::ControlKind::Button, .text = "0"},
      {.no = Hold, .name = "?Button2", .kind = rt::ControlKind::Button},
      {.no = Open, .name = "?Button3", .kind = rt::ControlKind::Button},
  };
  return layout;
}

// A window on a thread of its own: Count adds one to its text; Hold blocks the handler until the
// test releases it; Open opens an inner window that runs until closed.
class IdleTest : public testsupport::HeadlessDisplayTest {
 protected:
  void SetUp() override {
    std::promise<rt::WindowId> opened;
    auto id = opened.get_future();
    owner = rt::Start([this, &opened] {
      rt::Window window(CounterLayout());
      window.Open();
      opened.set_value(window.Id());
      int count = 0;
      while (window.NextEvent()) {
        if (window.CurrentEvent() == rt::Event::Accepted && window.CurrentField() == Count) {
          window.SetText(Count, std::to_string(++count));
        } else if (window.CurrentEvent() == rt::Event::Accepted && window.CurrentField() == Hold) {
          held.set_value();
          release.get_future().wait();
        } else if (window.CurrentEvent() == rt::Event::Accepted && window.CurrentField() == Open) {
          rt::Window inner(CounterLayout());
          inner.Open();
          innerId = inner.Id();
          rt::RunUntilClosed(inner);
        } else if (window.CurrentEvent() == rt::Event::CloseWindow) {
          window.Close();
        }
      }
    }, 0);
    ASSERT_EQ(id.wait_for(Bound), std::future_status::ready);
    window = id.get();
  }
  void TearDown() override {
    try {
      release.set_value();  // a handler still held must not outlive the fixture
    } catch (const std::future_error&) {
    }
    display->Close(window);
    EXPECT_TRUE(rt::WaitForEnd(owner, Bound));
  }

  rt::ThreadNumber owner = 0;
  rt::WindowId window = 0;
  std::atomic<rt::WindowId> innerId{0};
  std::promise<void> held;
  std::promise<void> release;
};

TEST_F(IdleTest, WhenIdleEveryInputHasBeenHandledAndShown) {
  for (int i = 1; i <= 200; ++i) {
    display->Press(window, Count);
    ASSERT_TRUE(rt::WaitUntilIdle(Bound));
    // No wait for a snapshot: idle means the handler ran and its window redrew before waiting.
    auto shot = display->Latest(window);
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->Control(Count)->text, std::to_string(i));
  }
}

TEST_F(IdleTest, AThreadBusyInAHandlerIsNotIdle) {
  ASSERT_TRUE(rt::WaitUntilIdle(Bound));
  display->Press(window, Hold);
  ASSERT_EQ(held.get_future().wait_for(Bound), std::future_status::ready);
  EXPECT_FALSE(rt::WaitUntilIdle(NotIdle));
  release.set_value();
  EXPECT_TRUE(rt::WaitUntilIdle(Bound));
}

TEST_F(IdleTest, EventsWaitingForAnOuterWindowLeaveTheThreadIdle) {
  display->Press(window, Open);
  ASSERT_TRUE(rt::WaitUntilIdle(Bound));
  ASSERT_NE(innerId.load(), 0u);
  display->Press(window, Count);  // for the outer window, which waits under the inner one
  EXPECT_TRUE(rt::WaitUntilIdle(Bound));
  EXPECT_EQ(display->Latest(window)->Control(Count)->text, "0");
  display->Close(innerId.load());
  ASSERT_TRUE(rt::WaitUntilIdle(Bound));
  EXPECT_EQ(display->Latest(window)->Control(Count)->text, "1");
}

TEST(Idle, AStartedThreadIsBusyUntilItWaitsAndIdleOnceItEnds) {
  std::promise<void> go;
  auto started = go.get_future().share();
  std::promise<void> waiting;
  const auto worker = rt::Start([started, &waiting] {
    started.wait();
    waiting.set_value();
    rt::WaitEvent(10s);  // ended by the notification below
  }, 0);
  EXPECT_FALSE(rt::WaitUntilIdle(NotIdle));  // it runs: it has not asked for an event yet
  go.set_value();
  ASSERT_EQ(waiting.get_future().wait_for(Bound), std::future_status::ready);
  EXPECT_TRUE(rt::WaitUntilIdle(Bound));
  rt::Notify(1, 0, worker);
  EXPECT_TRUE(rt::WaitForEnd(worker, Bound));
  EXPECT_TRUE(rt::WaitUntilIdle(Bound));
}

}  // namespace
