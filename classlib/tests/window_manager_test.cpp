/*
 * Drives a window manager through start-up, event dispatch and shutdown, and checks what it calls,
 * what it returns and what its window shows. The fixture's tests run a recording subclass on a
 * thread of its own, act on its window through the headless display or by posting events, and read
 * the results once that thread has ended. The remaining tests build the manager in the test's own
 * thread and call its operations directly, so they pump events by hand where they need them.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "classlib/toolbar_class.h"
#include "classlib/translator_class.h"
#include "classlib/window_manager.h"
#include "runtime/headless_display.h"
#include "runtime/window.h"
#include "testsupport/events.h"
#include "testsupport/headless.h"

namespace {

using namespace std::chrono_literals;
using BYTE = WindowManager::BYTE;

// Numbers start at 1 because 0 addresses the window itself: the last test reads the caption with
// Text(0).
constexpr rt::FieldNo Entry = 1, List = 2, Button = 3, ToolbarButton = 4;

rt::WindowLayout Layout() {
  // WaitForWindow finds the window by this caption and the translator test translates it, so a
  // change here must be made there too.
  rt::WindowLayout layout{.name = "Prueba", .caption = "Original", .at = {0, 0, 100, 100}};
  layout.controls = {
      {.no = Entry, .name = "?Entry", .kind = rt::ControlKind::Entry, .at = {1, 1, 50, 10}},
      {.no = List, .name = "?List", .kind = rt::ControlKind::List, .at = {1, 12, 50, 50}},
      {.no = Button, .name = "?Button", .kind = rt::ControlKind::Button, .at = {1, 70, 20, 10}, .text = "Ok"},
      {.no = ToolbarButton, .name = "?Tool", .kind = rt::ControlKind::Button, .at = {30, 70, 20, 10}},
  };
  return layout;
}

struct Row {
  int n = 0;
};

// Records every operation it is handed, in order; the levels it returns can be scripted.
class RecordingWindow : public WindowManager {
 public:
  // Two rows, so that highlighting row 2 of the list has a row to land on.
  RecordingWindow() { rows.Buffer().n = 1; rows.Add(); rows.Add(); }

  // Recorded before the base call, so a refused start-up still shows in the list. A scripted
  // initLevel returns ahead of Open, which is why a refusal leaves no window on the display.
  BYTE Init() override {
    Record("Init");
    if (const BYTE level = WindowManager::Init(); level != Level::CarryOn) return level;
    if (initLevel != Level::CarryOn) return initLevel;
    window.BindText(Entry, text);
    window.BindList(List, rows, [](const Row&) { return rt::ListRow{}; });
    FirstField = Button;
    Open(window);
    SetAlerts();
    return Level::CarryOn;
  }
  BYTE Kill() override {
    Record("Kill");
    return WindowManager::Kill();
  }
  // The base operation runs while the arguments are evaluated, before Record adds the name;
  // acceptedLevel then replaces its result unless it is CarryOn.
  BYTE TakeAccepted() override { return Record("TakeAccepted", WindowManager::TakeAccepted(), acceptedLevel); }
  BYTE TakeNewSelection() override { return Record("TakeNewSelection", WindowManager::TakeNewSelection()); }
  BYTE TakeSelected() override { return Record("TakeSelected", WindowManager::TakeSelected()); }
  BYTE TakeFieldEvent() override { return Record("TakeFieldEvent", WindowManager::TakeFieldEvent()); }
  // Recorded ahead of the base call, so that anything the base goes on to call, such as
  // TakeCloseEvent or TakeNotify, is listed after it.
  BYTE TakeWindowEvent() override {
    Record("TakeWindowEvent:" + std::to_string(Window()->CurrentEvent()));
    return WindowManager::TakeWindowEvent();
  }
  BYTE TakeCloseEvent() override { return Record("TakeCloseEvent", WindowManager::TakeCloseEvent()); }
  BYTE TakeNotify(long code, long thread, long parameter) override {
    Record("TakeNotify:" + std::to_string(code) + "," + std::to_string(thread) + "," + std::to_string(parameter));
    return WindowManager::TakeNotify(code, thread, parameter);
  }

  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }

  rt::Window window{Layout()};
  rt::String<20> text;
  rt::Queue<Row> rows;
  BYTE initLevel = Level::CarryOn;
  BYTE acceptedLevel = Level::CarryOn;

 private:
  // Adds the call and gives back the level to return: `replaced` wins unless it is CarryOn, which
  // stands for "not scripted". With level CarryOn and replaced Handled the result is Handled; a
  // script cannot force CarryOn over another level.
  BYTE Record(std::string call, BYTE level = Level::CarryOn, BYTE replaced = Level::CarryOn) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
    return replaced != Level::CarryOn ? replaced : level;
  }
  std::mutex mutex;
  std::vector<std::string> calls;
};

class WindowManagerTest : public testsupport::HeadlessDisplayTest {
 protected:
  // Runs a RecordingWindow on a thread of its own; `prepare` runs there first.
  rt::ThreadNumber RunOnThread(std::function<void(RecordingWindow&)> prepare = {}) {
    // `prepare` is captured by value because the thread may outlive this call. `this` is captured
    // too, so the fixture must outlast the thread: a test has to wait for its end.
    return rt::Start([this, prepare] {
      RecordingWindow manager;
      if (prepare) prepare(manager);
      const BYTE response = manager.Run();
      // Copied after Run returns, so the list includes Kill. Tests read `calls` and `responses`
      // without the lock, which holds only after WaitForEnd has succeeded.
      std::lock_guard lock(mutex);
      calls = manager.Calls();
      responses.push_back(response);
    }, 0);
  }
  // Gives 0 when no window with the caption turns up.
  rt::WindowId WaitForWindow() {
    auto shot = display->WaitForCaption("Original");
    return shot ? shot->id : 0;
  }

  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<BYTE> responses;
};

std::string WindowEvent(rt::EventCode code) { return "TakeWindowEvent:" + std::to_string(code); }

TEST_F(WindowManagerTest, TakeEventHandsEachEventToItsOperation) {
  const auto thread = RunOnThread();
  const auto window = WaitForWindow();
  ASSERT_NE(window, 0u);
  display->Press(window, Button);
  display->Highlight(window, List, 2);
  rt::Input::Focus(window, Entry);
  rt::Post(1024, 0, thread);
  // Code 2 and parameter 7 arrive in TakeNotify as "2,1,7", with a thread number between them.
  rt::Notify(2, 7, thread);
  display->Close(window);
  ASSERT_TRUE(rt::WaitForEnd(thread, 10s));

  const std::vector<std::string> expected = {
      "Init",
      WindowEvent(rt::Event::OpenWindow),
      "TakeAccepted", "TakeFieldEvent",
      "TakeNewSelection", "TakeFieldEvent",
      "TakeSelected", "TakeFieldEvent",
      WindowEvent(1024),
      WindowEvent(rt::Event::Notify), "TakeNotify:2,1,7",
      WindowEvent(rt::Event::CloseWindow), "TakeCloseEvent",
      "Kill",
  };
  // The whole sequence is compared, so an extra, missing or reordered call fails the test.
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(responses, std::vector<BYTE>{RequestResponse::Cancelled});
}

TEST_F(WindowManagerTest, AnEventDealtWithGoesNoFurther) {
  // Handled in place of the base's level stops the event before TakeFieldEvent; the later close
  // still ends the run.
  const auto thread = RunOnThread([](RecordingWindow& m) { m.acceptedLevel = Level::Handled; });
  const auto window = WaitForWindow();
  display->Press(window, Button);
  display->Close(window);
  ASSERT_TRUE(rt::WaitForEnd(thread, 10s));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "TakeAccepted"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "TakeFieldEvent"), 0);
}

TEST_F(WindowManagerTest, ARefusedStartUpHandlesNoEventButStillKills) {
  const auto thread = RunOnThread([](RecordingWindow& m) { m.initLevel = Level::Refused; });
  ASSERT_TRUE(rt::WaitForEnd(thread, 10s));
  EXPECT_EQ(calls, (std::vector<std::string>{"Init", "Kill"}));
  EXPECT_EQ(responses, std::vector<BYTE>{RequestResponse::Cancelled});
  EXPECT_TRUE(display->OpenWindows().empty());
}

TEST_F(WindowManagerTest, TheStandardAlertKeyClosesTheWindowAndOpeningFocusesTheFirstField) {
  const auto thread = RunOnThread();
  const auto window = WaitForWindow();
  // Button is field 3, not the first control of the layout, so focus there shows that FirstField
  // was honoured.
  auto focused = display->WaitUntil(window, [](const rt::WindowSnapshot& s) { return s.focus == Button; });
  ASSERT_TRUE(focused);
  EXPECT_NE(std::find(focused->alerts.begin(), focused->alerts.end(), rt::Key::Esc), focused->alerts.end());
  display->PressKey(window, rt::Key::Esc);
  EXPECT_TRUE(rt::WaitForEnd(thread, 10s));
}

TEST_F(WindowManagerTest, SetResponseEndsTheRunWithThatResponse) {
  const auto thread = RunOnThread();
  ASSERT_NE(WaitForWindow(), 0u);
  // The posted event ends the run by itself, with no close, and the response is Completed instead
  // of Cancelled.
  rt::Post(rt::Event::Completed, 0, thread);
  ASSERT_TRUE(rt::WaitForEnd(thread, 10s));
  EXPECT_EQ(responses, std::vector<BYTE>{RequestResponse::Completed});
}

TEST(WindowManagerOnItsOwn, UpdateAndResetMoveValuesBetweenScreenAndVariables) {
  RecordingWindow manager;
  ASSERT_EQ(manager.Init(), Level::CarryOn);
  manager.text = "uno";
  manager.Reset();
  EXPECT_EQ(manager.window.ScreenValue(Entry), "uno");
  manager.text = "dos";
  // Update copies from screen to variable: the screen still holds "uno" from the Reset, so "dos"
  // is overwritten.
  manager.Update();
  EXPECT_EQ(manager.text.Clipped(), "uno");
  manager.TakeDisableButton(Button, 1);
  EXPECT_TRUE(manager.window.Disabled(Button));
  EXPECT_EQ(manager.Kill(), Level::CarryOn);
  EXPECT_EQ(manager.Kill(), Level::Handled);  // already shut down
  EXPECT_FALSE(manager.window.IsOpen());
}

TEST(WindowManagerOnItsOwn, RunWithANumberGoesToTheProcedureRunner) {
  RecordingWindow manager;
  // With no runner set, a numbered run answers Cancelled; `ran` later holds only {4, 6}, the call
  // made after one was set.
  EXPECT_EQ(manager.Run(4, 1), RequestResponse::Cancelled);
  std::vector<std::pair<int, int>> ran;
  manager.SetProcedureRunner([&](std::uint16_t number, BYTE request) {
    ran.emplace_back(number, request);
    return RequestResponse::Completed;
  });
  EXPECT_EQ(manager.Run(4, 6), RequestResponse::Completed);
  EXPECT_EQ(ran, (std::vector<std::pair<int, int>>{{4, 6}}));
}

TEST(WindowManagerOnItsOwn, TheRegisteredTranslatorAndToolbarTakePart) {
  TranslatorClass translator;
  translator.Init();
  translator.AddTranslation("Original", "Traducido");
  translator.AddTranslation("Ok", "Aceptar");
  ToolbarClass toolbar;
  toolbar.Init();
  toolbar.AddTarget(ToolbarButton, Button);
  RecordingWindow manager;
  // Both are registered before Init because the translated texts are checked straight after it.
  manager.AddItem(translator);
  manager.AddItem(toolbar);
  ASSERT_EQ(manager.Init(), Level::CarryOn);
  EXPECT_EQ(manager.window.Text(0), "Traducido");
  EXPECT_EQ(manager.window.Text(Button), "Aceptar");

  // The open event is taken first, so that the next one fetched is the posted Accepted. TakeEvent
  // then forwards it from field 4 to field 3, which shows as a new event whose current field is
  // Button.
  ASSERT_TRUE(testsupport::NextEvent(manager.window, "the open event"));
  manager.window.Post(rt::Event::Accepted, ToolbarButton);
  ASSERT_TRUE(testsupport::NextEvent(manager.window, "the toolbar's button"));
  EXPECT_EQ(manager.TakeEvent(), Level::Handled);  // forwarded, not handled as its own
  ASSERT_TRUE(testsupport::NextEvent(manager.window, "the event forwarded to the window's button"));
  EXPECT_EQ(manager.window.CurrentField(), Button);
  manager.Kill();
}

}  // namespace
