// A window on a thread that the runtime started publishes once per turn of its loop: when the
// thread goes back to wait, before a modal box, and when the thread ends with the window open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/display.h"
#include "runtime/events.h"
#include "runtime/headless_display.h"
#include "runtime/message.h"
#include "runtime/text.h"
#include "runtime/threads.h"
#include "runtime/window.h"

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

constexpr rt::FieldNo Label = 1;
constexpr rt::EventCode Change = 2001;
constexpr rt::EventCode Ask = 2002;
constexpr rt::EventCode Leave = 2003;
constexpr rt::EventCode Rebind = 2004;
constexpr rt::EventCode CloseInTurn = 2005;
constexpr rt::FieldNo Entry = 2;

// In front of a headless display: every caption shown, in order, with the caption the window
// showed last when a box was asked.
class Recorder final : public rt::Display {
 public:
  void Show(std::shared_ptr<const rt::WindowSnapshot> snapshot) override {
    {
      std::lock_guard lock(mutex_);
      shown_.push_back(snapshot->caption + "/" + snapshot->Control(Label)->text);
    }
    screen.Show(std::move(snapshot));
  }
  void Closed(rt::WindowId window) override { screen.Closed(window); }
  rt::Buttons Ask(const rt::MessageRequest& request) override {
    {
      std::lock_guard lock(mutex_);
      shown_.push_back("caja: " + request.text);
    }
    return screen.Ask(request);
  }
  void ReleaseWaiting() override { screen.ReleaseWaiting(); }

  std::vector<std::string> Take() {
    std::lock_guard lock(mutex_);
    auto taken = std::move(shown_);
    shown_.clear();
    return taken;
  }

  rt::HeadlessDisplay screen;

 private:
  std::mutex mutex_;
  std::vector<std::string> shown_;
};

// The window that `Leave` leaves open when its thread ends; the test destroys it.
std::unique_ptr<rt::Window> leftOpen;

rt::WindowLayout Layout() {
  rt::WindowLayout layout{.name = "Turno001", .caption = "inicio"};
  layout.controls.push_back({.no = Label, .name = "?Texto", .kind = rt::ControlKind::Text, .text = "0"});
  layout.controls.push_back({.no = Entry, .name = "?Entrada", .kind = rt::ControlKind::Entry});
  return layout;
}

class SnapshotTurns : public ::testing::Test {
 protected:
  void SetUp() override { rt::SetDisplay(recorder); }
  void TearDown() override {
    if (window != 0) rt::Input::Close(window);
    if (thread != 0) {
      EXPECT_TRUE(rt::WaitForEnd(thread, 10s)) << "the window's thread did not end";
    }
    rt::SetDisplay(nullptr);
  }

  // A window whose every turn changes its caption and label three times, each change redrawn;
  // `Ask` then asks a box, `Leave` ends the thread with the window still open.
  void Start() {
    thread = rt::Start([] {
      auto* window = new rt::Window(Layout());
      rt::String<20> bound;
      bound = "antes";
      window->BindText(Entry, bound);
      window->Open();
      int turn = 0;
      while (window->NextEvent()) {
        const auto event = window->CurrentEvent();
        if (event == Change || event == Ask || event == Leave) {
          ++turn;
          for (int step = 1; step <= 3; ++step) {
            window->SetText(0, "turno " + std::to_string(turn));
            window->SetText(Label, std::to_string(step));
            window->Redraw();
            window->Display();
          }
        }
        if (event == Rebind) {
          bound = "despues";  // only the variable changes: no property is set
          window->Display();
        }
        if (event == CloseInTurn) {
          window->Redraw();
          window->Close();
        }
        if (event == Ask) rt::Message("pregunta", "Turno", rt::Icon::Question, rt::Button::Ok);
        if (event == Leave) {
          leftOpen.reset(window);
          return;
        }
        if (event == rt::Event::CloseWindow) window->Close();
      }
      delete window;
    }, 0, "turnos");
    ASSERT_NE(thread, 0);
    auto shown = recorder->screen.WaitFor([this](const rt::WindowSnapshot& s) { return s.thread == thread; });
    ASSERT_TRUE(shown) << "the window never showed";
    window = shown->id;
    ASSERT_TRUE(rt::WaitUntilIdle(10s)) << "the window's thread stayed busy";
  }

  void Send(rt::EventCode code) {
    rt::PostToWindow(window, rt::EventRecord{.code = code});
    ASSERT_TRUE(rt::WaitUntilIdle(10s)) << "the window's thread stayed busy";
  }

  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  rt::ThreadNumber thread = 0;
  rt::WindowId window = 0;
};

TEST_F(SnapshotTurns, OpeningShowsTheWindowOnceAndEachTurnOnceWithItsLastState) {
  Start();
  EXPECT_THAT(recorder->Take(), ElementsAre("inicio/0"));
  Send(Change);
  Send(Change);
  EXPECT_THAT(recorder->Take(), ElementsAre("turno 1/3", "turno 2/3"));
  EXPECT_EQ(recorder->screen.Latest(window)->caption, "turno 2");
}

TEST_F(SnapshotTurns, TwoEventsQueuedTogetherAreOneTurnUntilTheThreadWaits) {
  Start();
  recorder->Take();
  {
    // Both arrive before the thread wakes: it handles them back to back and waits once.
    rt::PostToWindow(window, rt::EventRecord{.code = Change});
    rt::PostToWindow(window, rt::EventRecord{.code = Change});
  }
  ASSERT_TRUE(rt::WaitUntilIdle(10s));
  const auto shown = recorder->Take();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "turno 2/3");
  EXPECT_LE(shown.size(), 2u);
}

TEST_F(SnapshotTurns, ABoxAsksAfterTheDisplayHasTheTurnSoFar) {
  recorder->screen.ScriptAnswer(rt::Button::Ok);
  Start();
  recorder->Take();
  Send(Ask);
  EXPECT_THAT(recorder->Take(), ElementsAre("turno 1/3", "caja: pregunta"));
}

TEST_F(SnapshotTurns, AWindowLeftOpenByAnEndingThreadShowsAsItWasLeft) {
  Start();
  recorder->Take();
  rt::PostToWindow(window, rt::EventRecord{.code = Leave});
  ASSERT_TRUE(rt::WaitForEnd(thread, 10s));
  thread = 0;
  EXPECT_THAT(recorder->Take(), ElementsAre("turno 1/3"));
  EXPECT_TRUE(recorder->screen.IsOpen(window));
  leftOpen.reset();  // destroyed away from its thread, it leaves the display
  EXPECT_FALSE(recorder->screen.IsOpen(window));
  window = 0;
}

// A turn that changes only a bound variable and displays it shows the new screen value.
TEST_F(SnapshotTurns, ADisplayOfABoundVariableShowsAtTheTurnsEnd) {
  Start();
  EXPECT_EQ(recorder->screen.Latest(window)->Control(Entry)->value, "antes");
  recorder->Take();
  Send(Rebind);
  EXPECT_EQ(recorder->Take().size(), 1u);
  EXPECT_EQ(recorder->screen.Latest(window)->Control(Entry)->value, "despues");
}

// A window that redraws and closes in the same turn is not shown again, even once it is gone and
// its thread waits or ends.
TEST_F(SnapshotTurns, AWindowClosedInItsTurnIsNotShownAgain) {
  Start();
  recorder->Take();
  rt::PostToWindow(window, rt::EventRecord{.code = CloseInTurn});
  ASSERT_TRUE(rt::WaitForEnd(thread, 10s));
  thread = 0;
  EXPECT_TRUE(recorder->Take().empty());
  EXPECT_FALSE(recorder->screen.IsOpen(window));
  window = 0;
}

// On a thread the runtime did not start (thread 1 runs a display's loop, not a window's), a
// redraw is shown at once.
TEST_F(SnapshotTurns, OnAnAdoptedThreadARedrawShowsAtOnce) {
  rt::Window here(Layout());
  here.Open();
  here.SetText(0, "uno");
  here.Redraw();
  here.SetText(0, "dos");
  here.Redraw();
  EXPECT_THAT(recorder->Take(), ElementsAre("inicio/0", "uno/0", "dos/0"));
}

}  // namespace
