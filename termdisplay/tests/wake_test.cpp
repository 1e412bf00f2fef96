// The terminal display's windows in turn with three of them each way, and a resize that comes in
// the same read of the wake pipe as other wake-ups.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pty_fixture.h"
#include "runtime/display.h"
#include "testsupport/live_window.h"
#include "testsupport/wait.h"

namespace termdisplay::testing {
namespace {

using testsupport::LiveWindow;
using testsupport::Seen;
using ::testing::ElementsAre;

rt::WindowLayout Small(const char* caption) {
  rt::WindowLayout layout;
  layout.caption = caption;
  layout.at = {rt::DefaultSize, rt::DefaultSize, 200, 60};
  layout.controls = {{.no = 1, .name = "?Texto", .kind = rt::ControlKind::Text, .at = {8, 8, 150, 10}, .text = caption},
                     {.no = 2, .name = "?Cerrar", .kind = rt::ControlKind::Button, .at = {8, 30, 50, 14}, .text = "Cerrar"}};
  return layout;
}

// F6 goes to the next window in the order they opened, Shift+F6 to the one before, each wrapping
// round: with three windows forwards and backwards never land on the same one.
TEST(TermDisplayWindows, F6AndShiftF6GoEachTheirWayRoundThree) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  const auto windows = OpenInTurn(terminal, {Small("Primera"), Small("Segunda"), Small("Tercera")});
  ASSERT_EQ(windows.size(), 3u);
  const std::string F6 = "\x1b[17~", ShiftF6 = "\x1b[17;2~";
  std::vector<rt::WindowId> active;
  for (const std::string* key : {&F6, &F6, &F6, &ShiftF6, &ShiftF6, &ShiftF6, &ShiftF6}) {
    const rt::WindowId before = display.Active();
    terminal.Type(*key);
    ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() != before; })) << terminal.Screen();
    active.push_back(display.Active());
  }
  const rt::WindowId first = windows[0]->Id(), second = windows[1]->Id(), third = windows[2]->Id();
  EXPECT_THAT(active, ElementsAre(first, second, third, second, first, third, second));
}

// A wake-up, the resize signal and another wake-up wait in the pipe together; one step takes them
// in one read, runs the host's wake hook and follows the new size.
TEST(TermDisplayWake, AResizeAmongOtherWakeUpsIsFollowed) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  int wakes = 0;
  display.SetHooks({.wake = [&wakes] { ++wakes; }});
  LiveWindow window(Small("Ventana"));
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == window.Id(); }));
  ASSERT_EQ(display.Columns(), 80);
  wakes = 0;
  display.Wake();
  terminal.Resize(120, 40);  // the signal's handler runs on this thread before Resize returns
  display.Closed(rt::WindowId{999999});  // a window that never was: one more byte in the pipe
  display.Step(std::chrono::milliseconds(0));
  EXPECT_EQ(display.Columns(), 120);
  EXPECT_EQ(display.Height(), 40);
  EXPECT_EQ(wakes, 1);
  // The resize alone after a wake-up that came first: the same.
  display.Wake();
  terminal.Resize(100, 30);
  display.Step(std::chrono::milliseconds(0));
  EXPECT_EQ(display.Columns(), 100);
  EXPECT_EQ(display.Height(), 30);
}

// F1, F2, F10 and F4 first hand the window what was typed into its entry, then do what they do:
// what the host's hook does to the window (here it closes it, as ending the run does) comes after
// it.
TEST(TermDisplayKeys, TheFrameKeysHandOnWhatWasTypedFirst) {
  const struct {
    const char* name;
    const char* bytes;
    int shows, quits;
    std::vector<std::string> taken;
  } keys[] = {{"F1", "\x1bOP", 0, 0, {"plan"}},
              {"F2", "\x1bOQ", 1, 0, {"plan", "cerrar"}},
              {"F10", "\x1b[21~", 0, 1, {"plan", "cerrar"}},
              {"F4", "\x1bOS", 0, 0, {"plan", "cerrar"}}};
  for (const auto& key : keys) {
    PtyTerminal terminal(80, 24, "xterm-256color");
    TermDisplay& display = terminal.Display();
    rt::WindowLayout layout;
    layout.caption = "Entrada";
    layout.at = {rt::DefaultSize, rt::DefaultSize, 200, 60};
    layout.controls = {{.no = 1, .name = "?Texto", .kind = rt::ControlKind::Entry, .at = {8, 8, 100, 10}, .picture = "@s20"},
                       {.no = 2, .name = "?Cerrar", .kind = rt::ControlKind::Button, .at = {8, 30, 50, 14}, .text = "Cerrar"}};
    LiveWindow window(layout);
    int shows = 0, quits = 0;
    const rt::WindowId id = window.Id();
    display.SetHooks({.showMenu = [&shows, id] { ++shows; rt::Input::Close(id); },
                      .quit = [&quits, id] { ++quits; rt::Input::Close(id); }});
    ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == window.Id(); })) << key.name;
    terminal.Type(std::string("plan") + key.bytes);
    const auto taken = [&] {
      std::vector<std::string> seen;
      for (const auto& event : window.Events()) {
        if (event.code == rt::Event::CloseWindow) seen.push_back("cerrar");
        if (const auto* text = std::get_if<std::string>(&event.input)) seen.push_back(*text);
      }
      return seen;
    };
    EXPECT_TRUE(terminal.StepUntil([&] { return taken().size() >= key.taken.size(); }))
        << key.name << ": the window never got what was typed (and the close)\n" << terminal.Screen();
    EXPECT_EQ(taken(), key.taken) << key.name;
    EXPECT_EQ(shows, key.shows) << key.name;
    EXPECT_EQ(quits, key.quits) << key.name;
  }
}

// Without any window, the keys have nothing to act on and the display goes on.
TEST(TermDisplayKeys, KeysWithoutAWindowDoNothing) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  terminal.Type("\x1b[17~\x1b[17;2~x\r\t\x1b[B\x1bOS");  // F6, Shift+F6, a letter, Enter, Tab, Down, F4
  for (int i = 0; i < 5; ++i) display.Step(std::chrono::milliseconds(0));
  EXPECT_EQ(display.Active(), 0u);
  EXPECT_EQ(display.Lines()[0], std::string(65, ' ') + "Ventana 0 de 0");
  EXPECT_TRUE(display.Reversed(0, 0)) << "the window line is a bar from its first column";
  LiveWindow window(Small("Despues"));
  EXPECT_TRUE(terminal.StepUntil([&] { return display.Active() == window.Id(); })) << terminal.Screen();
}

// A step that took its wake-ups leaves the pipe ready for the next: a change made on the
// window's own thread afterwards wakes a display that waits without a bound.
TEST(TermDisplayWake, AChangeAfterAStepWakesAWaitWithoutABound) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow window(Small("Antes"));
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "Antes"); })) << terminal.Screen();
  for (int i = 0; i < 3; ++i) display.Step(std::chrono::milliseconds(0));
  window.Do([](rt::Window& w, auto&) { w.SetText(0, "Despues"); });
  EXPECT_TRUE(::testsupport::FinishesWithin([&] { display.Step(std::chrono::milliseconds(-1)); },
                                            "a step waiting for the change", std::chrono::seconds(5),
                                            [&] { display.Closed(rt::WindowId{999998}); }));
  EXPECT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "Despues"); })) << terminal.Screen();
}

}  // namespace
}  // namespace termdisplay::testing
