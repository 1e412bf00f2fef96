/*
 * Exercises rt::Window end to end: tests build windows from a small layout, drive them with
 * simulated user input from a headless display or with posted events, and compare the window's
 * getters, bound variables and published snapshots. Tests on one thread queue the input first,
 * then take events with NextEvent or EventsUntil before they check the outcome. Tests with a
 * second runtime thread pass window ids and results through promises, which also order the steps
 * of the two threads. Parameterised suites run one check over tables of getters, setters and ways
 * to close. The test that counts closes installs a display of its own and removes it at its end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <map>
#include <stdexcept>

#include "runtime/display.h"
#include "runtime/headless_display.h"
#include "runtime/threads.h"
#include "runtime/window.h"
#include "testsupport/events.h"
#include "testsupport/headless.h"
#include "testsupport/wait.h"

namespace {

using namespace std::chrono_literals;

// These must match the `.no` values in TestLayout. Tests use 7 and 99 as numbers the layout does
// not have, so a new control must not take them unnoticed.
constexpr rt::FieldNo Find = 1, Exact = 2, List = 3, Go = 4, Sheet = 5, Inside = 6;
// Posted after the input under test: once it has been taken, whatever was queued before it has
// been dealt with. It must differ from the event codes the tests expect, or EventsUntil would stop
// too soon.
constexpr rt::EventCode Sentinel = 1024;

// The record behind the bound lists. `level` reaches the screen only where a test's converter
// copies it into rt::ListRow; elsewhere the converter takes the text alone.
struct Row {
  rt::String<20> text;
  std::int32_t level = 1;
};

// Returned by value, so a test can alter its own copy, as the one that adds a seventh control
// does, without touching the others.
rt::WindowLayout TestLayout() {
  rt::WindowLayout layout{.name = "Test001", .caption = "Prueba", .at = {0, 0, 200, 100}};
  // Names differ in case on purpose of the lookup tests: "?loc:find" beside "?LOC:EXACT". The
  // button Inside has Sheet as its parent, so hiding the sheet must also put the button out of
  // reach.
  layout.controls = {
      {.no = Find, .name = "?loc:find", .kind = rt::ControlKind::Entry, .at = {5, 5, 50, 10}},
      {.no = Exact, .name = "?LOC:EXACT", .kind = rt::ControlKind::Check, .at = {60, 5, 10, 10}},
      {.no = List, .name = "?List1", .kind = rt::ControlKind::List, .at = {5, 20, 190, 60}, .tree = true},
      {.no = Go, .name = "?Button1", .kind = rt::ControlKind::Button, .at = {5, 85, 40, 12}, .text = "Ir"},
      {.no = Sheet, .name = "?Sheet1", .kind = rt::ControlKind::Sheet, .at = {100, 85, 90, 12}},
      {.no = Inside, .name = "?Button2", .kind = rt::ControlKind::Button, .at = {100, 85, 40, 12}, .parent = Sheet},
  };
  return layout;
}

// The inherited `display` plays both sides: it sends simulated input and keeps the latest snapshot
// of a window by id. Shown gives null for a window that is not open, so tests check the pointer
// before they look inside where that could happen.
class WindowTest : public testsupport::HeadlessDisplayTest {
 protected:
  // The latest picture of `window`, which lives on the test's own thread.
  rt::HeadlessDisplay::Snapshot Shown(const rt::Window& window) { return display->Latest(window.Id()); }
};

// The setters run first and one Redraw publishes them together. On the test's own thread the
// snapshot is there as soon as Redraw returns, so no event has to be taken.
TEST_F(WindowTest, PropertiesShowInTheNextSnapshot) {
  rt::Window window(TestLayout());
  window.Open();
  window.SetText(0, "Sistema");
  window.SetText(Go, "Salir");
  window.SetHidden(Go, true);
  window.SetDisabled(Exact, true);
  // SetSize takes width and height only, so the list at {5, 20, 190, 60} ends at {5, 20, 150, 40}.
  window.SetSize(List, 150, 40);
  // Field 0 addresses the window itself, so this entry lands in the snapshot's own settings, while
  // the next call stores one on the list.
  window.SetSetting(0, 16, 19);
  window.SetSetting(List, 7, 10);
  // With a row named, Select does two things checked below: it moves the focus to the list and the
  // highlight to row 2.
  window.Select(List, 2);
  window.Redraw();
  auto shot = Shown(window);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->caption, "Sistema");
  EXPECT_EQ(shot->Control(Go)->text, "Salir");
  EXPECT_TRUE(shot->Control(Go)->hidden);
  EXPECT_TRUE(shot->Control(Exact)->disabled);
  EXPECT_EQ(shot->Control(List)->layout.at, (rt::Rect{5, 20, 150, 40}));
  EXPECT_EQ(shot->settings.at(16), 19);
  EXPECT_EQ(window.Setting(List, 7), 10);
  // Key 8 was not set on the list, and an unset key reads as 0 instead of failing.
  EXPECT_EQ(window.Setting(List, 8), 0);
  EXPECT_EQ(shot->focus, List);
  EXPECT_EQ(shot->Control(List)->selectedRow, 2);
}

// The thread's active window is its newest open one; closing it makes the one before active again.
TEST_F(WindowTest, TheActiveWindowIsTheNewestOpenOneOfTheCallingThread) {
  // The baseline: a window left open on this thread by an earlier test would show up here and
  // spoil the comparisons below.
  EXPECT_EQ(rt::ActiveWindow(), nullptr);
  rt::Window first(TestLayout());
  first.Open();
  rt::Window second(TestLayout());
  EXPECT_EQ(rt::ActiveWindow(), &first) << "a window that is not open yet is not active";
  second.Open();
  EXPECT_EQ(rt::ActiveWindow(), &second);
  std::promise<rt::Window*> elsewhere;
  const auto other = rt::Start([&elsewhere] { elsewhere.set_value(rt::ActiveWindow()); }, 0);
  // Taking the future after the thread has started is fine: the promise owns its shared state from
  // construction, so a value set earlier is kept for it.
  auto seen = elsewhere.get_future();
  ASSERT_EQ(seen.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(seen.get(), nullptr) << "another thread's windows are not its own";
  EXPECT_TRUE(rt::WaitForEnd(other, 10s));
  second.Close();
  EXPECT_EQ(rt::ActiveWindow(), &first);
  first.Close();
  EXPECT_EQ(rt::ActiveWindow(), nullptr);
}

// What a person reads on each control: text without the accelerator, else tip, else message;
// a list by its column headers or descriptions; an entry's text is its value, never its name.
TEST_F(WindowTest, ASpokenNameIsTheTextElseTheTipElseTheMessage) {
  rt::WindowLayout layout{.name = "Nombres", .caption = "Nombres", .at = {0, 0, 200, 100}};
  layout.controls = {
      {.no = 1, .name = "?Button7", .kind = rt::ControlKind::Button, .at = {1, 1, 40, 12}, .text = "&Expandir && Todo",
       .tip = "t", .message = "m"},
      {.no = 2, .name = "?Button4", .kind = rt::ControlKind::Button, .at = {1, 15, 40, 12}, .tip = "Ocultar el menu",
       .message = "m"},
      {.no = 3, .name = "?LOC:EXACT", .kind = rt::ControlKind::Check, .at = {1, 30, 10, 10}, .message = "Exactamente"},
      {.no = 4, .name = "?loc:find", .kind = rt::ControlKind::Entry, .at = {1, 45, 40, 10}, .text = "accion", .tip = "Buscar"},
      {.no = 5, .name = "?List1", .kind = rt::ControlKind::List, .at = {1, 60, 90, 30},
       .format = "88L(2)*ITQ'Nombre del Procedimiento'", .tip = "t"},
      {.no = 6, .name = "?List2", .kind = rt::ControlKind::List, .at = {100, 1, 90, 30}, .format = "40L~Hilo~Q'h'|40L~Nombre~"},
      {.no = 7, .name = "?Nada", .kind = rt::ControlKind::Button, .at = {100, 40, 40, 12}},
      {.no = 8, .name = "?Button8", .kind = rt::ControlKind::Button, .at = {100, 55, 40, 12}, .text = "Cerra&r"},
      {.no = 9, .name = "?Button9", .kind = rt::ControlKind::Button, .at = {100, 70, 40, 12}, .text = "Uno &"},
  };
  rt::Window window(layout);
  // Field 5 has no header between tildes, so its quoted description is spoken, ahead of its tip
  // "t". Field 6 has two headers, joined as "Hilo, Nombre"; the quoted 'h' of its first column
  // loses to that column's header. Field 7 has nothing to say and field 10 does not exist, and
  // both give an empty name.
  const std::pair<rt::FieldNo, const char*> expected[] = {{1, "Expandir & Todo"},       {2, "Ocultar el menu"}, {3, "Exactamente"},
                                                          {4, "Buscar"},                {5, "Nombre del Procedimiento"},
                                                          {6, "Hilo, Nombre"},          {7, ""},
                                                          {8, "Cerrar"},                {9, "Uno &"},
                                                          {10, ""}};
  // The field number is added to the failure message, since the loop would otherwise not tell
  // which row of the table failed.
  for (const auto& [field, name] : expected) EXPECT_EQ(window.SpokenName(field), name) << field;
  window.SetText(1, "&Contraer");
  EXPECT_EQ(window.SpokenName(1), "Contraer") << "the text as it now stands";
}

// Screen and variable are two separate copies of a value. The test makes them differ and then
// copies in one direction at a time: Update goes from screen to variable, Display from variable to
// screen.
TEST_F(WindowTest, UpdateTakesTheScreenIntoTheVariablesAndDisplayShowsThem) {
  rt::String<255> find;
  std::uint8_t exact = 0;
  rt::Window window(TestLayout());
  window.BindText(Find, find);
  window.BindCheck(Exact, exact);
  // Set after the binding and before Open: the window must read the variables when it opens, not
  // keep what they held when they were bound.
  find = "accion";
  exact = 1;
  window.Open();
  EXPECT_EQ(window.ScreenValue(Find), "accion");
  EXPECT_EQ(window.ScreenValue(Exact), "1");

  find = "otra";  // the variable changes; the screen does not until Display
  EXPECT_EQ(window.ScreenValue(Find), "accion");
  window.Update();  // the screen wins
  EXPECT_EQ(find.Clipped(), "accion");
  find = "nuevo";
  // Display publishes the entry's new value by itself; the snapshot read next has it without a
  // Redraw.
  window.Display(Find);
  EXPECT_EQ(Shown(window)->Control(Find)->value, "nuevo");
}

TEST_F(WindowTest, UserInputCarriesTheNewScreenValueIntoTheVariable) {
  rt::String<255> find;
  std::uint8_t exact = 0;
  rt::Window window(TestLayout());
  window.BindText(Find, find);
  window.BindCheck(Exact, exact);
  window.Open();
  // Opening queues an event of its own ahead of the input. It has to be taken first, or the next
  // checks would be looking at OpenWindow.
  ASSERT_TRUE(testsupport::NextEvent(window, "the window's own open event"));
  EXPECT_EQ(window.CurrentEvent(), rt::Event::OpenWindow);

  // Both inputs are queued before either is taken. Each NextEvent below then hands over one of
  // them, in the order they were sent.
  display->Type(window.Id(), Find, "Plan");
  display->Check(window.Id(), Exact, true);
  ASSERT_TRUE(testsupport::NextEvent(window, "the typed text"));
  EXPECT_EQ(window.CurrentEvent(), rt::Event::Accepted);
  EXPECT_EQ(window.CurrentField(), Find);
  // The variable already holds the typed text when NextEvent returns; the program has not called
  // Update.
  EXPECT_EQ(find.Clipped(), "Plan");
  ASSERT_TRUE(testsupport::NextEvent(window, "the check"));
  EXPECT_EQ(window.CurrentField(), Exact);
  EXPECT_EQ(exact, 1);
}

TEST_F(WindowTest, InputThatTheUserCannotReachIsDropped) {
  rt::Window window(TestLayout());
  // A row is written into the queue's Buffer and then appended with Add, the pattern the list
  // tests here share.
  rt::Queue<Row> rows;
  rows.Buffer().text = "uno";
  rows.Add();
  // The converter turns a queue record into what the list shows. The queue and the window both
  // live in this test, so the rows outlast the binding's use.
  window.BindList(List, rows, [](const Row& r) { return rt::ListRow{.text = std::string(r.text.Clipped())}; });
  window.Open();
  ASSERT_TRUE(testsupport::NextEvent(window, "the opening"));
  window.SetDisabled(Go, true);
  window.SetHidden(Sheet, true);
  // The four inputs from here on leave no trace of their own. They are sent ahead of the alerted
  // key, so if one got through, NextEvent would return it instead of AltF11 and the checks below
  // would fail.
  display->Press(window.Id(), Go);            // disabled
  display->Press(window.Id(), Inside);        // inside a hidden sheet
  display->Choose(window.Id(), List, 5);      // no such row
  display->PressKey(window.Id(), rt::Key::AltF12);  // not alerted
  // AltF11 is alerted before it is pressed. AltF12 is not alerted anywhere in the test, which
  // makes it the counterexample.
  window.Alert(rt::Key::AltF11);
  display->PressKey(window.Id(), rt::Key::AltF11);
  ASSERT_TRUE(testsupport::NextEvent(window, "the alerted key"));
  EXPECT_EQ(window.CurrentEvent(), rt::Event::AlertKey);
  EXPECT_EQ(window.CurrentKey(), rt::Key::AltF11);

  // Go is still disabled at this point. Being out of the user's reach filters simulated input, not
  // events the program posts.
  window.Post(rt::Event::Accepted, Go);  // the program itself may still post to it
  ASSERT_TRUE(testsupport::NextEvent(window, "the program's own post"));
  EXPECT_EQ(window.CurrentField(), Go);
}

TEST_F(WindowTest, AListShowsTheRowsOfItsQueueAndAChosenRowBecomesSelected) {
  rt::Queue<Row> rows;
  // A level of -1 next to one of 2 shows that the sign survives the trip from the queue to the
  // snapshot.
  for (auto [text, level] : {std::pair{"Evaluacion", -1}, std::pair{"Consultas", 2}}) {
    rows.Buffer().text = text;
    rows.Buffer().level = level;
    rows.Add();
  }
  rt::Window window(TestLayout());
  // The converter fills three members of rt::ListRow. The text is clipped because the record's
  // string has a fixed size.
  window.BindList(List, rows, [](const Row& r) {
    return rt::ListRow{.text = std::string(r.text.Clipped()), .normalFg = rt::Rgb(120, 120, 120), .level = r.level};
  });
  window.Open();
  auto shot = Shown(window);
  // The rows are in the first snapshot: Open alone shows the bound queue, with no Display or
  // Redraw.
  ASSERT_EQ(shot->Control(List)->rows.size(), 2u);
  EXPECT_EQ(shot->Control(List)->rows[0].text, "Evaluacion");
  EXPECT_EQ(shot->Control(List)->rows[0].level, -1);
  // 120 is 0x78, and since the three channels are equal the packed value is 0x787878 whichever
  // channel comes first.
  EXPECT_EQ(shot->Control(List)->rows[1].normalFg, 0x787878);

  ASSERT_TRUE(testsupport::NextEvent(window, "the opening"));
  // Rows are numbered from 1 here and in SelectedRow, while the snapshot's vector starts at 0: row
  // 2 is rows[1], "Consultas".
  display->Choose(window.Id(), List, 2);
  ASSERT_TRUE(testsupport::NextEvent(window, "the chosen row"));
  EXPECT_EQ(window.CurrentEvent(), rt::Event::Accepted);
  // Choosing a row arrives as Accepted like a pressed button; the key is what tells the program
  // about the mouse.
  EXPECT_EQ(window.CurrentKey(), rt::Key::MouseLeft2);
  EXPECT_EQ(window.SelectedRow(List), 2);
}

TEST_F(WindowTest, TheInnerWindowOfAThreadTakesItsEventsFirst) {
  rt::Window outer(TestLayout());
  outer.Open();
  ASSERT_TRUE(testsupport::NextEvent(outer, "the outer opening"));
  rt::Window inner(TestLayout());
  inner.Open();
  // Queued for the outer window before the inner one has taken anything. It must neither surface
  // in the inner window's events nor be lost when that window closes.
  outer.Post(rt::Event::Accepted, Go);
  rt::Post(1024);  // to the thread's active window: the inner one
  ASSERT_TRUE(testsupport::NextEvent(inner, "the inner opening"));
  EXPECT_EQ(inner.CurrentEvent(), rt::Event::OpenWindow);
  // The post to the active window comes second, behind the inner window's opening event, which
  // Open had queued earlier.
  ASSERT_TRUE(testsupport::NextEvent(inner, "the post to the active window"));
  EXPECT_EQ(inner.CurrentEvent(), 1024);
  inner.Close();
  // After Close the window has no further event to give, which is the condition that ends a
  // program's NextEvent loop.
  EXPECT_TRUE(testsupport::Closed(inner, "the end of the closed window's events"));
  EXPECT_FALSE(display->IsOpen(inner.Id()));
  ASSERT_TRUE(testsupport::NextEvent(outer, "the post that waited while the inner window was open"));
  EXPECT_EQ(outer.CurrentField(), Go);
}

// Whether `touch` throws the owner's refusal when another runtime thread runs it.
bool RefusedOnAnotherThread(const std::function<void()>& touch) {
  // Carries the outcome back from the other thread. The handler takes std::logic_error alone as a
  // refusal; a call that returns normally counts as not refused.
  std::promise<bool> threw;
  const auto other = rt::Start([&] {
    try {
      touch();
      threw.set_value(false);
    } catch (const std::logic_error&) {
      threw.set_value(true);
    }
  }, 0);
  auto result = threw.get_future();
  // A timeout is reported with ADD_FAILURE and a return value, because the fatal ASSERT macros of
  // GoogleTest need a function that returns void.
  if (result.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "the other thread did not answer";
    return false;
  }
  // The thread's end is awaited before this frame goes, as the lambda refers to `threw` and
  // `touch`, which live in it or in the caller's.
  EXPECT_TRUE(rt::WaitForEnd(other, 10s));
  return result.get();
}

TEST_F(WindowTest, OnlyTheOwningThreadMayTouchAWindow) {
  rt::Window window(TestLayout());
  // The window has not been opened, so ownership must already be settled by the thread that
  // constructed it.
  EXPECT_TRUE(RefusedOnAnotherThread([&] { window.SetText(0, "x"); }));
}

// The window lives on the owner thread's stack. The test holds nothing but its id, acts through
// the display and judges by snapshots, since touching the window directly would be refused.
TEST_F(WindowTest, AWindowOnAnotherThreadIsDrivenThroughTheDisplay) {
  std::promise<rt::WindowId> opened;
  const auto owner = rt::Start([&] {
    rt::Window window(TestLayout());
    window.Open();
    opened.set_value(window.Id());
    // NextEvent returns false after the Close below, so the loop ends, the lambda returns and the
    // window is destroyed on its own thread.
    while (window.NextEvent()) {
      if (window.CurrentEvent() == rt::Event::Accepted && window.CurrentField() == Go) window.SetText(Go, "pulsado");
      // The window's position already has the new size when Sized is taken: a width of 300 gives
      // the list 300 - 10 = 290.
      if (window.CurrentEvent() == rt::Event::Sized) window.SetSize(List, window.Position(0).width - 10, 30);
      if (window.CurrentEvent() == rt::Event::CloseWindow) window.Close();
    }
  }, 0);
  auto id = opened.get_future();
  // The id is sent only after Open, so once it arrives the window is ready for input from this
  // thread.
  ASSERT_EQ(id.wait_for(10s), std::future_status::ready);
  const auto window = id.get();
  display->Press(window, Go);
  EXPECT_TRUE(display->WaitUntil(window, [](const auto& s) { return s.Control(Go)->text == "pulsado"; }));
  display->Resize(window, 300, 120);
  // Waits for the window's new width and then demands the list's 290 in the very same snapshot.
  // The resize and the program's answer to it must therefore be published together, not one after
  // the other.
  auto resized = display->WaitUntil(window, [](const auto& s) { return s.at.width == 300; });
  ASSERT_TRUE(resized);
  EXPECT_EQ(resized->Control(List)->layout.at.width, 290);
  EXPECT_EQ(resized->thread, owner);
  // This asks for the close as a user would. The window goes only because the owner's loop answers
  // CloseWindow with Close.
  display->Close(window);
  EXPECT_TRUE(display->WaitForClosed(window));
  EXPECT_TRUE(rt::WaitForEnd(owner, 10s));
}

TEST_F(WindowTest, ASnapshotFindsControlsByNumberOrByNameInAnyCase) {
  rt::Window window(TestLayout());
  window.Open();
  auto shot = Shown(window);
  ASSERT_TRUE(shot);
  // Compares pointers: lookup by name and by number must reach the same control object in the
  // snapshot, not two equal copies.
  EXPECT_EQ(shot->Control("?LIST1"), shot->Control(List));
  // The trailing blanks are part of the test: a name padded on the right still matches.
  EXPECT_EQ(shot->Control("?loc:find  ")->layout.no, Find);
  // A name or number without a control gives a null pointer, so callers have to check before they
  // dereference.
  EXPECT_EQ(shot->Control("?Nothing"), nullptr);
  EXPECT_EQ(shot->Control(99), nullptr);
}

// One way for the user to end the loop. `act` is a plain function pointer, so the lambdas in the
// table cannot capture and receive the display and the window id as arguments.
struct CloseCase {
  const char* name;
  void (*act)(rt::HeadlessDisplay&, rt::WindowId);
};

class RunUntilClosedTest : public WindowTest, public ::testing::WithParamInterface<CloseCase> {};

// The helper runs the event loop on the owner thread while the parameter's action is sent from
// here. Success is seen from outside: the display hears of the close, and the thread comes to its
// end.
TEST_P(RunUntilClosedTest, TheUserEndsTheWindowsLoop) {
  std::promise<rt::WindowId> opened;
  const auto owner = rt::Start([&] {
    rt::Window window(TestLayout());
    window.Open();
    opened.set_value(window.Id());
    // Naming Go makes that button end the loop as well as the close box.
    rt::RunUntilClosed(window, Go);
  }, 0);
  auto id = opened.get_future();
  ASSERT_EQ(id.wait_for(10s), std::future_status::ready);
  const auto window = id.get();
  GetParam().act(*display, window);
  EXPECT_TRUE(display->WaitForClosed(window));
  EXPECT_TRUE(rt::WaitForEnd(owner, 10s));
}

// The last argument builds the test names from `name`. GoogleTest needs these to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Ways, RunUntilClosedTest,
    ::testing::Values(CloseCase{"CloseBox", [](rt::HeadlessDisplay& d, rt::WindowId w) { d.Close(w); }},
                      CloseCase{"CloseButton", [](rt::HeadlessDisplay& d, rt::WindowId w) { d.Press(w, Go); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, AWindowDestroyedAwayFromItsThreadLeavesNoGhost) {
  // Written by the owner thread and read here only after WaitForEnd has seen that thread finish,
  // so the two do not use the pointer at once.
  std::unique_ptr<rt::Window> window;
  const auto owner = rt::Start([&] {
    window = std::make_unique<rt::Window>(TestLayout());
    window->Open();
  }, 0);
  ASSERT_TRUE(rt::WaitForEnd(owner, 10s));
  const auto id = window->Id();
  // The end of the thread does not close the window by itself: it is still open on the display
  // until its destructor runs.
  ASSERT_TRUE(display->IsOpen(id));
  // Destruction is allowed away from the owning thread, unlike the calls that change a window, and
  // it must take the window off the display.
  window.reset();
  EXPECT_FALSE(display->IsOpen(id));
}

// Destroyed away from its thread in the middle of a turn, a window whose snapshot waits for the
// turn's end is not shown at that end, when the thread goes back to wait with a window it keeps.
TEST_F(WindowTest, AWindowDestroyedAwayFromItsThreadInATurnIsNotShownAtTheTurnsEnd) {
  std::unique_ptr<rt::Window> doomed;
  // The three promises fix the order: the owner announces the changed window, the test destroys it
  // and says so, then the owner waits for events and reports. The middle step must fall between
  // the Redraw and that wait, or the case is not reached.
  std::promise<rt::WindowId> changed;
  std::promise<void> destroyed;
  std::promise<bool> waited;
  const auto owner = rt::Start([&] {
    // This second window is what the owner waits with once the other is gone; without it there
    // would be no event to take at the end of the turn.
    rt::Window keep(TestLayout());
    keep.Open();
    doomed = std::make_unique<rt::Window>(TestLayout());
    doomed->Open();
    doomed->SetText(0, "Cambiado");
    doomed->Redraw();  // a thread the runtime started shows it when it next waits
    changed.set_value(doomed->Id());
    // A late answer is reported as false and the lambda returns, so the thread ends instead of
    // staying blocked.
    if (destroyed.get_future().wait_for(10s) != std::future_status::ready) return waited.set_value(false);
    // Taking events up to this sentinel makes the owner wait, which is the moment a snapshot still
    // pending would be published.
    keep.Post(Sentinel);
    waited.set_value(static_cast<bool>(testsupport::EventsUntil(keep, Sentinel, "the sentinel after the destruction")));
  }, 0);
  auto id = changed.get_future();
  ASSERT_TRUE(testsupport::Ready(id, "the changed window", [] {}));
  const rt::WindowId window = id.get();
  ASSERT_TRUE(display->Latest(window));
  // Open showed the original caption. "Cambiado" is still pending, which proves the destruction
  // really falls between the change and its publication.
  EXPECT_EQ(display->Latest(window)->caption, "Prueba") << "the change waits for the turn's end";
  // The owner finished writing the pointer before it fulfilled `changed`, so after get() this
  // thread may use it.
  doomed.reset();
  EXPECT_FALSE(display->IsOpen(window));
  destroyed.set_value();
  auto turnEnded = waited.get_future();
  ASSERT_TRUE(testsupport::Ready(turnEnded, "the owner's next wait", [] {}));
  EXPECT_TRUE(turnEnded.get());
  // Asked a second time on purpose. The check before the owner went on proves the destruction
  // closed the window; this one proves that the turn's end did not bring it back.
  EXPECT_FALSE(display->IsOpen(window));
  EXPECT_EQ(display->Latest(window), nullptr);
  EXPECT_TRUE(rt::WaitForEnd(owner, 10s));
}

// A display that counts the closes it hears of, window by window.
class CloseCounter final : public rt::Display {
 public:
  // Snapshots are ignored, since this display is concerned with closes alone.
  void Show(std::shared_ptr<const rt::WindowSnapshot>) override {}
  void Closed(rt::WindowId window) override {
    // Closed can be called on whichever thread closes or destroys a window, while the test reads
    // the counts on its own, so both sides take the lock.
    std::lock_guard lock(mutex_);
    ++closes_[window];
  }
  // This display has no one to ask, so a message request ends in the exception instead of in a
  // button.
  rt::Buttons Ask(const rt::MessageRequest&) override { throw rt::NoAnswer("sin respuesta"); }
  void ReleaseWaiting() override {}
  int Closes(rt::WindowId window) {
    std::lock_guard lock(mutex_);
    // For a window it has not heard of, operator[] inserts a zero, so an id without a close reads
    // as 0.
    return closes_[window];
  }

 private:
  std::mutex mutex_;
  // Guarded by mutex_.
  std::map<rt::WindowId, int> closes_;
};

// The display hears of a window's close once: not for one never opened, not again when it is
// closed twice or destroyed closed, on its thread or away from it.
TEST(WindowCloses, TheDisplayHearsOfEachWindowsCloseOnce) {
  // The test keeps its own shared pointer, so the counts remain readable whatever the runtime does
  // with its copy.
  const auto counter = std::make_shared<CloseCounter>();
  rt::SetDisplay(counter);
  rt::WindowId never = 0, twice = 0;
  {
    // The inner scope makes both destructors run before the counts are read. The opened window
    // thus passes through two Close calls and a destruction, and must still count as 1.
    rt::Window unopened(TestLayout());
    never = unopened.Id();
    unopened.Close();
    rt::Window window(TestLayout());
    twice = window.Id();
    window.Open();
    window.Close();
    window.Close();
  }
  EXPECT_EQ(counter->Closes(never), 0);
  EXPECT_EQ(counter->Closes(twice), 1);
  std::unique_ptr<rt::Window> closed, unopened;
  // One window is opened and closed on its own thread, the other is only constructed. Both outlive
  // that thread and are destroyed from here.
  const auto owner = rt::Start([&] {
    closed = std::make_unique<rt::Window>(TestLayout());
    closed->Open();
    closed->Close();
    unopened = std::make_unique<rt::Window>(TestLayout());
  }, 0);
  EXPECT_TRUE(rt::WaitForEnd(owner, 10s));
  ASSERT_TRUE(closed && unopened);
  // The ids are copied first, because the windows are gone by the time the counts are compared.
  const rt::WindowId closedId = closed->Id(), unopenedId = unopened->Id();
  closed.reset();  // away from its thread
  unopened.reset();
  EXPECT_EQ(counter->Closes(closedId), 1);
  EXPECT_EQ(counter->Closes(unopenedId), 0);
  // Takes the counter out again, so that it does not go on as the display after this test.
  rt::SetDisplay(nullptr);
}

// Takes the window by const reference, so the table holds reads only. The values read are
// discarded; what counts is whether the call throws.
struct Getter {
  const char* name;
  void (*read)(const rt::Window&);
};

class WindowGetters : public WindowTest, public ::testing::WithParamInterface<Getter> {};

// The same thread constructs and opens the window, and a second one calls the getter. Even a read
// must be refused there, as the owner could be changing the value at that moment.
TEST_P(WindowGetters, ReadingWhatTheOwnerChangesIsTheOwnersAlone) {
  rt::Window window(TestLayout());
  window.Open();
  EXPECT_TRUE(RefusedOnAnotherThread([&] { GetParam().read(window); }));
}

// Hidden is listed for a control and for field 0, so that both the control's flag and the window's
// are covered.
INSTANTIATE_TEST_SUITE_P(
    Checked, WindowGetters,
    ::testing::Values(Getter{"Text", [](const rt::Window& w) { w.Text(0); }},
                      Getter{"Hidden", [](const rt::Window& w) { w.Hidden(Go); }},
                      Getter{"HiddenWindow", [](const rt::Window& w) { w.Hidden(0); }},
                      Getter{"Disabled", [](const rt::Window& w) { w.Disabled(Go); }},
                      Getter{"SelectedRow", [](const rt::Window& w) { w.SelectedRow(List); }},
                      Getter{"Position", [](const rt::Window& w) { w.Position(0); }},
                      Getter{"Setting", [](const rt::Window& w) { w.Setting(0, 1); }},
                      Getter{"ScreenValue", [](const rt::Window& w) { w.ScreenValue(Find); }},
                      Getter{"Alerted", [](const rt::Window& w) { w.Alerted(rt::Key::Esc); }},
                      Getter{"Focus", [](const rt::Window& w) { w.Focus(); }},
                      Getter{"CurrentEvent", [](const rt::Window& w) { w.CurrentEvent(); }},
                      Getter{"CurrentRow", [](const rt::Window& w) { w.CurrentRow(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, WhatNeverChangesOrIsAtomicMayBeReadFromAnyThread) {
  // Gathers the values on the other thread in one object, so they can be compared here after the
  // read.
  struct Read {
    bool open = false;
    rt::WindowId id = 0;
    rt::ThreadNumber thread = 0;
    bool hasList = false;
    rt::FieldNo byName = 0;
    std::string name;
  };
  rt::Window window(TestLayout());
  window.Open();
  std::promise<Read> read;
  const auto other = rt::Start([&] {
    // The braces fill the members in the order in which Read declares them, so the calls and the
    // struct must be changed together.
    read.set_value({window.IsOpen(), window.Id(), window.Thread(), window.HasField(List), window.FieldByName("?List1"),
                    window.Layout().name});
  }, 0);
  auto result = read.get_future();
  ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
  const Read got = result.get();
  EXPECT_TRUE(got.open);
  EXPECT_EQ(got.id, window.Id());
  // The reader runs on another thread but must get the owner's number, which here is the test's
  // own thread.
  EXPECT_EQ(got.thread, rt::ThisThread());
  EXPECT_TRUE(got.hasList);
  EXPECT_EQ(got.byName, List);
  EXPECT_EQ(got.name, "Test001");
  EXPECT_TRUE(rt::WaitForEnd(other, 10s));
}

// A new size keeps the place, reaches the next snapshot without a redraw, and changes only the
// window or the control it names; it is the owner's alone, like every setter.
TEST_F(WindowTest, ANewSizeKeepsThePlaceAndShowsAtTheNextEvent) {
  // The two accepted sizes touch the find entry and the window. The untouched Exact control shows
  // that neither change spills over to a neighbour or scales the controls with the window.
  rt::Window window(TestLayout());
  window.Open();
  ASSERT_TRUE(testsupport::NextEvent(window, "the opening"));
  window.SetSize(Find, 70, 11);
  window.SetSize(0, 220, 120);
  window.SetSize(99, 1, 1);  // no such control: nothing changes
  // No Redraw follows the new sizes. The post gives NextEvent something to return, and taking an
  // event is what publishes them.
  window.Post(1024);
  ASSERT_TRUE(testsupport::NextEvent(window, "the event after the new sizes"));
  const auto shot = Shown(window);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->Control(Find)->layout.at, (rt::Rect{5, 5, 70, 11}));
  EXPECT_EQ(shot->Control(Exact)->layout.at, (rt::Rect{60, 5, 10, 10}));
  EXPECT_EQ(window.Position(0), (rt::Rect{0, 0, 220, 120}));
  EXPECT_TRUE(RefusedOnAnotherThread([&] { window.SetSize(List, 1, 1); }));
  // The refused call must not have taken effect before it threw, so the list keeps its layout size
  // of 190 by 60.
  EXPECT_EQ(window.Position(List), (rt::Rect{5, 20, 190, 60}));
}

// One call that another thread must not make, with the state the window is in at that moment.
struct Setter {
  const char* name;
  bool open;  // whether the window is open before another thread touches it
  void (*touch)(rt::Window&);
};

class WindowSetters : public WindowTest, public ::testing::WithParamInterface<Setter> {};

// Whatever changes a window, or hands out its events, is its owning thread's alone.
TEST_P(WindowSetters, ChangingAWindowIsTheOwnersAlone) {
  // The entry and the list are bound before the call, so that a Bind or BindList that slipped
  // through would show at the end as a lost variable or missing rows.
  rt::Window window(TestLayout());
  rt::String<255> find;
  window.BindText(Find, find);
  rt::Queue<Row> rows;
  rows.Buffer().text = "uno";
  rows.Add();
  window.BindList(List, rows, [](const Row& r) { return rt::ListRow{.text = std::string(r.text.Clipped())}; });
  if (GetParam().open) window.Open();
  // Kept to be compared by pointer: a snapshot published in the meantime would be another object,
  // even with equal content. For a window that is not open it is null.
  const auto shot = Shown(window);
  const auto focus = window.Focus();
  EXPECT_TRUE(RefusedOnAnotherThread([&] { GetParam().touch(window); }));
  // Refused before it did anything: no snapshot, no focus, the window open as it was.
  EXPECT_EQ(Shown(window), shot);
  EXPECT_EQ(window.Focus(), focus);
  EXPECT_EQ(window.IsOpen(), GetParam().open);
  // The checks from here on mirror the arguments in the table. For example, SetSetting(0, 1, 2)
  // would turn Setting(0, 1) from 0 into 2, and SetSelectedRow(List, 1) would move the highlight
  // from 0.
  EXPECT_EQ(window.Text(0), "Prueba");
  EXPECT_FALSE(window.Hidden(Go));
  EXPECT_FALSE(window.Disabled(Go));
  EXPECT_EQ(window.SelectedRow(List), 0);
  EXPECT_EQ(window.Setting(0, 1), 0);
  EXPECT_FALSE(window.Alerted(rt::Key::Esc));
  // The bindings stand: the entry still shows its variable, the list its rows.
  find = "variable";
  window.Display();
  EXPECT_EQ(window.ScreenValue(Find), "variable");
  // A window that was not opened has no snapshot to look into, so the rows are checked for open
  // ones only.
  if (window.IsOpen()) {
    EXPECT_EQ(Shown(window)->Control(List)->rows.size(), 1u);
  }
}

// Open and Close each appear for an open and a closed window. The ownership check must come first,
// so that the call is refused even where it would have had nothing to do.
INSTANTIATE_TEST_SUITE_P(
    Checked, WindowSetters,
    ::testing::Values(
        Setter{"Bind", true, [](rt::Window& w) { w.Bind(Find, {}); }},
        Setter{"BindList", true, [](rt::Window& w) { w.BindList(List, nullptr); }},
        Setter{"Open", false, [](rt::Window& w) { w.Open(); }},
        Setter{"Close", true, [](rt::Window& w) { w.Close(); }},
        Setter{"CloseClosed", false, [](rt::Window& w) { w.Close(); }},
        Setter{"OpenOpen", true, [](rt::Window& w) { w.Open(); }},
        Setter{"SpokenName", true, [](rt::Window& w) { w.SpokenName(Go); }},
        Setter{"SetHidden", true, [](rt::Window& w) { w.SetHidden(Go, true); }},
        Setter{"SetDisabled", true, [](rt::Window& w) { w.SetDisabled(Go, true); }},
        Setter{"SetSelectedRow", true, [](rt::Window& w) { w.SetSelectedRow(List, 1); }},
        Setter{"SetSetting", true, [](rt::Window& w) { w.SetSetting(0, 1, 2); }},
        Setter{"Update", true, [](rt::Window& w) { w.Update(); }},
        Setter{"Display", true, [](rt::Window& w) { w.Display(); }},
        Setter{"Redraw", true, [](rt::Window& w) { w.Redraw(); }},
        Setter{"Alert", true, [](rt::Window& w) { w.Alert(rt::Key::Esc); }},
        Setter{"Select", true, [](rt::Window& w) { w.Select(Find); }},
        Setter{"NextEvent", false, [](rt::Window& w) { w.NextEvent(); }},
        Setter{"Current", true, [](rt::Window& w) { w.Current(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Update and Display for one field move that field's value alone, in their own direction.
TEST_F(WindowTest, UpdateAndDisplayOfOneFieldLeaveTheOthers) {
  rt::String<255> find;
  std::uint8_t exact = 0;
  rt::Window window(TestLayout());
  window.BindText(Find, find);
  window.BindCheck(Exact, exact);
  // Sets up a known difference: the screen opens with "pantalla" and 1, then the variables change
  // to "variable" and 0. A value that moves by mistake is therefore visible on either side.
  find = "pantalla";
  exact = 1;
  window.Open();
  find = "variable";
  exact = 0;
  window.Update(Exact);
  EXPECT_EQ(exact, 1) << "the check box's screen value reaches its variable";
  EXPECT_EQ(find.Clipped(), "variable") << "the entry's variable keeps its own value";
  // Put back to 0 while the screen still holds 1, so that Update(Find) would betray itself if it
  // also copied the check box.
  exact = 0;
  window.Update(Find);
  EXPECT_EQ(find.Clipped(), "pantalla");
  EXPECT_EQ(exact, 0);

  // Now the other direction: the variables hold "nuevo" and 0, the screen "pantalla" and 1.
  // Display(Exact) must change the 1 and leave the text.
  find = "nuevo";
  exact = 0;
  window.Display(Exact);
  EXPECT_EQ(window.ScreenValue(Exact), "0");
  EXPECT_EQ(window.ScreenValue(Find), "pantalla");
  window.Display(Find);
  EXPECT_EQ(window.ScreenValue(Find), "nuevo");
  EXPECT_EQ(Shown(window)->Control(Find)->value, "nuevo");
  EXPECT_EQ(Shown(window)->Control(Exact)->value, "0");
}

// Each input a person gives shows in the snapshot published when the program takes its next event.
TEST_F(WindowTest, UserInputShowsInTheSnapshotOfTheNextEvent) {
  rt::Window window(TestLayout());
  rt::Queue<Row> rows;
  for (const char* text : {"uno", "dos"}) {
    rows.Buffer().text = text;
    rows.Add();
  }
  window.BindList(List, rows, [](const Row& r) { return rt::ListRow{.text = std::string(r.text.Clipped())}; });
  window.Open();
  // Each step pairs an action with what the snapshot must show after it. The steps share one
  // window and build on one another, so their order matters: row 2 is chosen before the program
  // moves the highlight to row 1, and the button has had the focus before it is hidden.
  const struct {
    const char* what;
    std::function<void()> act;
    std::function<bool(const rt::WindowSnapshot&)> shows;
  } steps[] = {
      {"the focus moves to the button", [&] { rt::Input::Focus(window.Id(), Go); },
       [](const auto& s) { return s.focus == Go; }},
      {"text typed", [&] { display->Type(window.Id(), Find, "Plan"); },
       [](const auto& s) { return s.Control(Find)->value == "Plan"; }},
      {"the check box checked", [&] { display->Check(window.Id(), Exact, true); },
       [](const auto& s) { return s.Control(Exact)->value == "1"; }},
      {"row 2 chosen: the list takes the focus", [&] { display->Choose(window.Id(), List, 2); },
       [](const auto& s) { return s.Control(List)->selectedRow == 2 && s.focus == List; }},
      {"the window resized", [&] { display->Resize(window.Id(), 300, 120); },
       [](const auto& s) { return s.at == rt::Rect{0, 0, 300, 120}; }},
      {"a key alerted by the program", [&] { window.Alert(rt::Key::AltF11); },
       [](const auto& s) { return s.alerts == std::vector<rt::KeyCode>{rt::Key::AltF11}; }},
      {"the program gives the entry the focus", [&] { window.Select(Find); },
       [](const auto& s) { return s.focus == Find; }},
      {"the program highlights row 1", [&] { window.SetSelectedRow(List, 1); },
       [](const auto& s) { return s.Control(List)->selectedRow == 1; }},
      {"the program hides the button", [&] { window.SetHidden(Go, true); },
       [](const auto& s) { return s.Control(Go)->hidden; }},
      {"the program disables the check box", [&] { window.SetDisabled(Exact, true); },
       [](const auto& s) { return s.Control(Exact)->disabled; }},
      {"the program names the button", [&] { window.SetText(Go, "Salir"); },
       [](const auto& s) { return s.Control(Go)->text == "Salir"; }},
      {"the program sets a setting", [&] { window.SetSetting(List, 4, 9); },
       [](const auto& s) { return s.Control(List)->settings == rt::Settings{{4, 9}}; }},
      {"the program resizes the list", [&] { window.SetSize(List, 150, 40); },
       [](const auto& s) { return s.Control(List)->layout.at == rt::Rect{5, 20, 150, 40}; }},
  };
  for (const auto& step : steps) {
    step.act();
    // Posted after the action so there is an event to take even when the program itself made the
    // change. In the first round the loop also consumes the window's opening event.
    window.Post(Sentinel);
    ASSERT_TRUE(testsupport::EventsUntil(window, Sentinel, std::string("the sentinel after: ") + step.what));
    const auto shot = Shown(window);
    ASSERT_TRUE(shot) << step.what;
    EXPECT_TRUE(step.shows(*shot)) << step.what;
  }
  // The entry got the focus in the step that selects it, and none of the later steps may move it,
  // not even the one that highlights a row of the list.
  EXPECT_EQ(window.Focus(), Find);
  EXPECT_EQ(window.Position(0), (rt::Rect{0, 0, 300, 120}));
}

// Two displays that send at once may queue a text behind one numbered after it; taken after the
// later one, it still shows in the snapshot published at the next event.
TEST_F(WindowTest, ATextTakenAfterALaterNumberedInputStillShowsAtTheNextEvent) {
  rt::Window window(TestLayout());
  window.Open();
  ASSERT_TRUE(testsupport::NextEvent(window, "the opening"));
  // Input::Type returns the number given to this input, from which the next event derives an
  // earlier one.
  const std::uint64_t later = rt::Input::Type(window.Id(), Find, "nuevo");
  ASSERT_TRUE(testsupport::NextEvent(window, "the later text"));
  // Builds by hand the text that was overtaken. If the later input has number 5, this one carries
  // 4 but is taken second.
  rt::PostToWindow(window.Id(), rt::EventRecord{.code = rt::Event::Accepted, .field = Find,
                                                .input = std::string("viejo"), .fromUser = true, .inputNumber = later - 1});
  window.Post(Sentinel);
  ASSERT_TRUE(testsupport::EventsUntil(window, Sentinel, "the sentinel after the earlier text"));
  // The order of taking decides the value, not the number, so the older text replaces "nuevo" on
  // the screen.
  EXPECT_EQ(window.ScreenValue(Find), "viejo");
  EXPECT_EQ(Shown(window)->Control(Find)->value, "viejo");
  // The record of taken input does not go back: with 5 and then 4 taken, it stays at 5.
  EXPECT_EQ(Shown(window)->inputTaken, later);
}

// Input the window drops changes nothing: on a hidden window, on a field it does not have, past
// the list's last row; a program's focus event for a field the window does not have moves no focus.
TEST_F(WindowTest, DroppedInputChangesNothing) {
  rt::Window window(TestLayout());
  rt::Queue<Row> rows;
  rows.Buffer().text = "uno";
  rows.Add();
  window.BindList(List, rows, [](const Row& r) { return rt::ListRow{.text = std::string(r.text.Clipped())}; });
  window.Open();
  // Gives the list the focus and row 1 the highlight, the state that the dropped input below must
  // leave as it is.
  window.Select(List, 1);
  // Posts a sentinel and returns the events taken before it as pairs of code and field. An empty
  // result means the input was dropped, and each call leaves the queue drained for the next one.
  const auto events = [&] {
    window.Post(Sentinel);
    std::vector<std::pair<rt::EventCode, rt::FieldNo>> seen;
    EXPECT_TRUE(testsupport::EventsUntil(window, Sentinel, "the sentinel after the input", [&] {
      seen.emplace_back(window.CurrentEvent(), window.CurrentField());
    }));
    return seen;
  };
  using Seen = std::vector<std::pair<rt::EventCode, rt::FieldNo>>;
  EXPECT_EQ(events(), (Seen{{rt::Event::OpenWindow, 0}}));

  window.SetHidden(0, true);
  display->Press(window.Id(), Go);
  EXPECT_EQ(events(), Seen{}) << "a hidden window's button";
  window.SetHidden(0, false);
  display->Press(window.Id(), 99);
  // The list has one row, so 2 lies just past the end and 0 just before the start.
  display->Choose(window.Id(), List, 2);
  display->Choose(window.Id(), List, 0);
  EXPECT_EQ(events(), Seen{}) << "a field it does not have, a row past the last, row 0";
  EXPECT_EQ(window.SelectedRow(List), 1);
  // The event is delivered since the program posted it, but its side effect of moving the focus
  // needs a field the window has.
  window.Post(rt::Event::Selected, 99);
  EXPECT_EQ(events(), (Seen{{rt::Event::Selected, 99}})) << "the program's own post arrives";
  EXPECT_EQ(window.Focus(), List);
  display->Press(window.Id(), Go);
  EXPECT_EQ(events(), (Seen{{rt::Event::Accepted, Go}})) << "shown again, the window takes input";
  EXPECT_EQ(window.CurrentRow(), 0) << "the sentinel carries no row";
  display->Press(window.Id(), Go);
  ASSERT_TRUE(testsupport::NextEvent(window, "the pressed button"));
  EXPECT_EQ(window.CurrentRow(), 0) << "a pressed button carries no row";
}

// Without a close button, the window's loop goes on after an accepted event of the window itself.
TEST_F(WindowTest, WithoutACloseButtonOnlyTheCloseBoxEndsTheLoop) {
  std::promise<rt::WindowId> opened;
  const auto owner = rt::Start([&] {
    rt::Window window(TestLayout());
    window.Open();
    opened.set_value(window.Id());
    rt::RunUntilClosed(window);
  }, 0);
  auto id = opened.get_future();
  ASSERT_EQ(id.wait_for(10s), std::future_status::ready);
  const auto window = id.get();
  // Field 0 is the window itself. A loop that took "no close button" for button 0 would end here.
  display->Press(window, 0);
  // Seeing this text on the display proves that the loop went on after the press, because it was
  // sent later and needs the loop to take it.
  display->Type(window, Find, "sigue");
  EXPECT_TRUE(display->WaitUntil(window, [](const auto& s) { return s.Control(Find)->value == "sigue"; }));
  display->Close(window);
  EXPECT_TRUE(display->WaitForClosed(window));
  EXPECT_TRUE(rt::WaitForEnd(owner, 10s));
}

// A highlight set before the window opens is kept, and asks for no node to open: the procedure's
// events begin with the opening.
TEST_F(WindowTest, AHighlightSetBeforeTheWindowOpensIsKeptAndAsksNothing) {
  rt::Window window(TestLayout());
  rt::Queue<Row> rows;
  for (auto [text, level] : {std::pair{"Evaluacion", -1}, std::pair{"Planes", 2}}) {
    rows.Buffer().text = text;
    rows.Buffer().level = level;
    rows.Add();
  }
  window.BindList(List, rows, [](const Row& r) { return rt::ListRow{.text = std::string(r.text.Clipped()), .level = r.level}; });
  // Set after BindList, which supplies the rows, and before Open. Row 2 has to survive both the
  // opening and its first snapshot.
  window.SetSelectedRow(List, 2);
  EXPECT_EQ(window.SelectedRow(List), 2);
  window.Open();
  window.Post(Sentinel);
  std::vector<rt::EventCode> events;
  // Collects the codes that come before the sentinel. The list must hold OpenWindow alone, so an
  // event caused by the early highlight would show as an extra entry.
  ASSERT_TRUE(testsupport::EventsUntil(window, Sentinel, "the sentinel after the opening",
                                      [&] { events.push_back(window.CurrentEvent()); }));
  EXPECT_EQ(events, std::vector<rt::EventCode>{rt::Event::OpenWindow});
  EXPECT_EQ(window.SelectedRow(List), 2);
  EXPECT_EQ(Shown(window)->Control(List)->selectedRow, 2);
}

// Every property of the window itself reaches its snapshot, each with a value of its own.
TEST_F(WindowTest, TheSnapshotCarriesEachPropertyOfTheWindow) {
  // A copy of the shared layout with font, colour and icon added. The owner window uses the plain
  // layout, so the two cannot be confused.
  rt::WindowLayout layout = TestLayout();
  layout.font = {.face = "Arial", .points = 9, .weight = rt::FontWeightBold};
  layout.colour = rt::Rgb(10, 20, 30);
  layout.icon = "menu.ico";
  rt::Window owner(TestLayout());
  owner.Open();
  // A button with a list's format string, to check that the format makes columns only on a list.
  layout.controls.push_back({.no = 7, .name = "?Button7", .kind = rt::ControlKind::Button, .at = {150, 5, 40, 12},
                             .format = "40L"});
  rt::Window window(layout);
  window.Open(owner.Id());
  {
    // Taken before any setter runs, so it shows the state a window opens with. Its scope ends here
    // to keep it apart from the later `shot`.
    const auto first = Shown(window);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->focus, 0) << "no control has the focus before one takes it";
    EXPECT_EQ(first->Control(Find)->value, "") << "an entry starts empty";
    EXPECT_EQ(first->Control(Exact)->value, "0") << "a check box starts unchecked";
    EXPECT_TRUE(first->Control(7)->columns.empty()) << "only a list has columns";
    EXPECT_EQ(window.Focus(), 0);
  }
  window.SetSetting(List, 5, 11);
  window.SetText(0, "Sistema");
  // Key 16 is set before key 3, while the comparison below lists 3 first: the order of the calls
  // does not matter.
  window.SetSetting(0, 16, 19);
  window.SetSetting(0, 3, 7);
  window.SetHidden(0, true);
  window.Redraw();
  const auto shot = Shown(window);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->id, window.Id());
  EXPECT_EQ(shot->thread, window.Thread());
  EXPECT_EQ(shot->owner, owner.Id());
  // Guards the previous check: it would mean little if the window and its owner had the same id.
  EXPECT_NE(shot->owner, shot->id);
  EXPECT_EQ(shot->name, "Test001");
  EXPECT_EQ(shot->caption, "Sistema");
  EXPECT_EQ(window.Text(0), "Sistema");
  EXPECT_EQ(window.Text(Go), "Ir");
  EXPECT_EQ(shot->font, (rt::Font{.face = "Arial", .points = 9, .weight = rt::FontWeightBold}));
  EXPECT_EQ(shot->colour, rt::Rgb(10, 20, 30));
  EXPECT_EQ(shot->icon, "menu.ico");
  EXPECT_EQ(shot->at, (rt::Rect{0, 0, 200, 100}));
  EXPECT_EQ(window.Position(0), (rt::Rect{0, 0, 200, 100}));
  EXPECT_TRUE(shot->hidden);
  EXPECT_TRUE(window.Hidden(0));
  EXPECT_FALSE(window.Hidden(Go));
  EXPECT_EQ(window.Text(Find), "");
  EXPECT_EQ(shot->settings, (rt::Settings{{3, 7}, {16, 19}}));
  EXPECT_EQ(shot->Control(List)->settings, (rt::Settings{{5, 11}}));
  EXPECT_TRUE(shot->Control(Find)->settings.empty());
  window.SetHidden(0, false);
  window.Redraw();
  EXPECT_FALSE(Shown(window)->hidden);
  // A snapshot once taken does not change, so `shot` still has its older version and can be
  // compared with the newer one.
  EXPECT_GT(Shown(window)->version, shot->version);
}

// A check box's variable follows each click: 1 when checked, 0 when unchecked again.
TEST_F(WindowTest, ACheckBoxsVariableFollowsEachClick) {
  // Starts at 7, neither of the values a click writes, so the first click must really store 1.
  std::uint8_t exact = 7;
  rt::Window window(TestLayout());
  window.BindCheck(Exact, exact);
  window.Open();
  // Goes through both changes twice, so a variable that only follows the first click would fail.
  for (const bool checked : {true, false, true, false}) {
    display->Check(window.Id(), Exact, checked);
    // In the first round this is the opening event; the loop below passes over events of other
    // fields until the check box's click arrives.
    ASSERT_TRUE(testsupport::NextEvent(window, "an event"));
    while (window.CurrentField() != Exact) ASSERT_TRUE(testsupport::NextEvent(window, "the check box's click"));
    EXPECT_EQ(exact, checked ? 1 : 0) << checked;
    EXPECT_EQ(window.ScreenValue(Exact), checked ? "1" : "0");
  }
}

// The window itself is field 0; a number of no control is no field.
TEST_F(WindowTest, TheWindowIsFieldZeroAndAnUnknownNumberIsNoField) {
  // A const window that has not been opened: these lookups need nothing but the layout.
  const rt::Window window(TestLayout());
  // 7 is the first number after the layout's last control, 99 one far away.
  const std::pair<rt::FieldNo, bool> fields[] = {{0, true}, {Find, true}, {Inside, true}, {7, false}, {99, false}};
  for (const auto& [field, has] : fields) EXPECT_EQ(window.HasField(field), has) << field;
  EXPECT_EQ(window.FieldByName("?loc:exact"), Exact);
  EXPECT_EQ(window.FieldByName("?Button2"), Inside);
  // An unknown name also gives 0, the window's own number, so the result means "no control" and
  // HasField would still say true to it.
  EXPECT_EQ(window.FieldByName("?Nada"), 0);
}

// A control reaches the user only while every holder up the chain shows: here a button inside
// fifteen nested sheets, of which one at a time is hidden.
TEST_F(WindowTest, AControlInsideNestedSheetsIsReachableOnlyWhileEveryHolderShows) {
  // Numbers for this layout alone: the button is 1 and the sheets are 2 to 16, which makes
  // fifteen.
  constexpr rt::FieldNo Button = 1, Outermost = 16;
  rt::WindowLayout layout{.name = "Hojas", .caption = "Hojas", .at = {0, 0, 200, 100}};
  layout.controls.push_back({.no = Button, .name = "?Button1", .kind = rt::ControlKind::Button, .at = {1, 1, 10, 10},
                             .parent = 2});
  // Builds the chain from the inside out: the parent of sheet 2 is 3, that of 15 is 16, and 16 has
  // parent 0, no holding control.
  for (rt::FieldNo sheet = 2; sheet <= Outermost; ++sheet) {
    layout.controls.push_back({.no = sheet, .name = "?Sheet" + std::to_string(sheet), .kind = rt::ControlKind::Sheet,
                               .at = {0, 0, 200, 100}, .parent = sheet < Outermost ? sheet + 1 : 0});
  }
  rt::Window window(layout);
  window.Open();
  ASSERT_TRUE(testsupport::NextEvent(window, "the opening"));
  // Reports whether a press arrives. If it is dropped, the first event is the sentinel; if not,
  // the sentinel is taken as well, so the queue is empty for the next call in both cases.
  const auto pressed = [&] {
    display->Press(window.Id(), Button);
    window.Post(Sentinel);
    EXPECT_TRUE(testsupport::NextEvent(window, "the press or the sentinel"));
    const bool arrived = window.CurrentEvent() == rt::Event::Accepted;
    if (arrived) {
      EXPECT_TRUE(testsupport::NextEvent(window, "the sentinel after the press"));
      EXPECT_EQ(window.CurrentEvent(), Sentinel);
    }
    return arrived;
  };
  EXPECT_TRUE(pressed()) << "every holder shows";
  // The innermost, a middle and the outermost sheet: a check that stopped after a few levels would
  // miss the last.
  for (const rt::FieldNo hidden : {rt::FieldNo{2}, rt::FieldNo{9}, Outermost}) {
    window.SetHidden(hidden, true);
    EXPECT_FALSE(pressed()) << "sheet " << hidden << " hidden";
    window.SetHidden(hidden, false);
  }
  // The outermost sheet is shown again by now, so only its disabled state can stop the press:
  // disabling passes down the chain as hiding does.
  window.SetDisabled(Outermost, true);
  EXPECT_FALSE(pressed()) << "the outermost sheet disabled";
}

// Only an open window reaches the display: nothing before it opens, nothing after it closes.
TEST_F(WindowTest, OnlyAnOpenWindowReachesTheDisplay) {
  rt::Window window(TestLayout());
  window.SetText(0, "Antes");
  window.Redraw();
  window.Display();
  EXPECT_EQ(Shown(window), nullptr);
  window.Open();
  // Changes made before the opening are not lost: the first snapshot already carries "Antes".
  ASSERT_TRUE(Shown(window));
  EXPECT_EQ(Shown(window)->caption, "Antes");
  window.Close();
  // The owner may go on calling setters on a closed window; they must not make it reappear.
  window.SetText(0, "Despues");
  window.Redraw();
  window.Display();
  EXPECT_FALSE(display->IsOpen(window.Id()));
  EXPECT_EQ(Shown(window), nullptr);
}

// Getters for a number of no control answer as for nothing there, and a control's settings are
// its own, apart from the window's.
TEST_F(WindowTest, GettersOfAnUnknownFieldAnswerNothing) {
  rt::Window window(TestLayout());
  window.Open();
  // Key 1 is chosen because it is also the number of the first control, Find, so a mix-up of
  // window and control would show.
  window.SetSetting(0, 1, 5);
  window.SetSetting(Go, 2, 6);
  EXPECT_EQ(window.Setting(0, 1), 5);
  EXPECT_EQ(window.Setting(Find, 1), 0) << "the window's setting is not its first control's";
  EXPECT_EQ(window.Setting(Go, 2), 6);
  // From here on field 99 is asked of one getter after another. Each answers with the neutral
  // value of its type, 0, false or an empty text, and does not throw.
  EXPECT_EQ(window.Setting(99, 1), 0);
  EXPECT_FALSE(window.Hidden(99));
  EXPECT_FALSE(window.Disabled(99));
  EXPECT_EQ(window.SelectedRow(99), 0);
  EXPECT_EQ(window.Text(99), "");
  EXPECT_EQ(window.ScreenValue(99), "");
}

// Opening an open window again changes nothing: one opening event, the first owner.
TEST_F(WindowTest, OpeningAnOpenWindowAgainChangesNothing) {
  rt::Window owner(TestLayout());
  owner.Open();
  rt::Window window(TestLayout());
  window.Open(owner.Id());
  // A different owner id, so that a second Open that did take effect would be visible in the
  // snapshot.
  window.Open(owner.Id() + 100);
  window.Post(Sentinel);
  std::vector<rt::EventCode> events;
  ASSERT_TRUE(testsupport::EventsUntil(window, Sentinel, "the sentinel after the opening",
                                      [&] { events.push_back(window.CurrentEvent()); }));
  EXPECT_EQ(events, std::vector<rt::EventCode>{rt::Event::OpenWindow});
  // Publishes afresh, so the owner is read from what the window holds now and not from its first
  // snapshot.
  window.Redraw();
  EXPECT_EQ(Shown(window)->owner, owner.Id());
}

// A hidden window hears only the user's close: a resize of it is dropped.
TEST_F(WindowTest, AHiddenWindowHearsOnlyTheUsersClose) {
  rt::Window window(TestLayout());
  window.Open();
  ASSERT_TRUE(testsupport::NextEvent(window, "the opening"));
  window.SetHidden(0, true);
  // Sent before the close. If it were kept, it would be the next event and the check for
  // CloseWindow would fail.
  display->Resize(window.Id(), 300, 120);
  display->Close(window.Id());
  ASSERT_TRUE(testsupport::NextEvent(window, "the user's close"));
  EXPECT_EQ(window.CurrentEvent(), rt::Event::CloseWindow);
  // The resize was not only kept from the program, it was not applied either.
  EXPECT_EQ(window.Position(0), (rt::Rect{0, 0, 200, 100}));
  // The window is still open, as the user's close is merely an event that the program has left
  // unanswered. The same resize now gets through.
  window.SetHidden(0, false);
  display->Resize(window.Id(), 300, 120);
  ASSERT_TRUE(testsupport::NextEvent(window, "the resize of the window shown again"));
  EXPECT_EQ(window.CurrentEvent(), rt::Event::Sized);
  EXPECT_EQ(window.Position(0), (rt::Rect{0, 0, 300, 120}));
}

// Select gives the focus; on a list it moves the highlight only when a row is named, and a number
// of no control highlights nothing.
TEST_F(WindowTest, SelectMovesTheHighlightOnlyWhenARowIsNamed) {
  rt::Window window(TestLayout());
  rt::Queue<Row> rows;
  for (const char* text : {"uno", "dos"}) {
    rows.Buffer().text = text;
    rows.Add();
  }
  window.BindList(List, rows, [](const Row& r) { return rt::ListRow{.text = std::string(r.text.Clipped())}; });
  window.Open();
  window.Select(List, 2);
  EXPECT_EQ(window.SelectedRow(List), 2);
  // Moves the focus away, so that the next Select has to bring it back to the list without naming
  // a row.
  window.Select(Find);
  window.Select(List);
  EXPECT_EQ(window.Focus(), List);
  EXPECT_EQ(window.SelectedRow(List), 2) << "no row named: the highlight stays";
  window.Select(99, 1);
  EXPECT_EQ(window.SelectedRow(List), 2);
}

// Destroyed away from its thread while the thread goes on, a window leaves that thread's windows:
// the thread's active window is the one it opened before.
TEST_F(WindowTest, AWindowDestroyedAwayFromItsLiveThreadIsNoLongerItsActiveWindow) {
  // Created on the owner thread but held here, so the test can destroy it while that thread is
  // still running.
  std::unique_ptr<rt::Window> second;
  std::promise<rt::Window*> firstOpened;
  std::promise<void> destroyed;
  std::promise<rt::Window*> activeAfter;
  const auto owner = rt::Start([&] {
    rt::Window first(TestLayout());
    first.Open();
    second = std::make_unique<rt::Window>(TestLayout());
    second->Open();
    // Fulfilled after the second window is open, so the test may use `second` once it has the
    // value.
    firstOpened.set_value(&first);
    // Holds the owner in place with its first window open until the second is destroyed, so that
    // ActiveWindow is asked on a live thread and after the destruction.
    destroyed.get_future().wait();
    activeAfter.set_value(rt::ActiveWindow());
  }, 0);
  auto opened = firstOpened.get_future();
  ASSERT_EQ(opened.wait_for(10s), std::future_status::ready);
  const rt::Window* first = opened.get();
  second.reset();
  destroyed.set_value();
  auto active = activeAfter.get_future();
  ASSERT_EQ(active.wait_for(10s), std::future_status::ready);
  // Only the addresses are compared; the test does not reach into a window that belongs to the
  // other thread.
  EXPECT_EQ(active.get(), first);
  EXPECT_TRUE(rt::WaitForEnd(owner, 10s));
}

}  // namespace
