// The terminal's frame around the windows, through a pseudo-terminal against real runtime
// windows: the key bar and the window line as the width shrinks, Esc that never ends the run, the
// question before open procedures are ended, F2, the search keys, the focus marks, pages that
// show, a terminal too small, and controls that say what they are.
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pty_fixture.h"
#include "runtime/display.h"
#include "runtime/threads.h"
#include "testsupport/live_window.h"

namespace termdisplay::testing {
namespace {

using testsupport::LiveWindow;
using testsupport::Seen;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The events the user's keys sent: neither the window's opening nor its sizes.
std::vector<std::string> Sent(const LiveWindow& window) {
  std::vector<std::string> texts;
  for (const auto& seen : window.Events()) {
    if (seen.code == rt::Event::Sized || seen.code == rt::Event::OpenWindow) continue;
    std::string text = std::to_string(seen.code) + " f" + std::to_string(seen.field) + " k" + std::to_string(seen.key);
    if (const auto* value = std::get_if<std::string>(&seen.input)) text += " '" + *value + "'";
    if (const auto* value = std::get_if<long>(&seen.input)) text += " =" + std::to_string(*value);
    texts.push_back(text);
  }
  return texts;
}

std::string Ev(rt::EventCode code, rt::FieldNo field, rt::KeyCode key) {
  return std::to_string(code) + " f" + std::to_string(field) + " k" + std::to_string(key);
}

rt::ThreadNumber ThreadOf(LiveWindow& window) {
  std::promise<rt::ThreadNumber> number;
  window.Do([&](rt::Window&, auto&) { number.set_value(rt::ThisThread()); });
  return number.get_future().get();
}

namespace Field {
constexpr rt::FieldNo Find = 1, Hide = 2, Exact = 3, Sheet = 4, Tab = 5, List = 6, Close = 7;
}

// A menu's shape: a search box, a button with only a picture, a check box without a text, a
// sheet whose tab has no text, and a list.
rt::WindowLayout Menu(const char* caption = "Menu de prueba") {
  using rt::ControlKind;
  rt::WindowLayout layout;
  layout.caption = caption;
  layout.at = {rt::DefaultSize, rt::DefaultSize, 240, 120};
  layout.controls = {
      {.no = Field::Sheet, .name = "?Sheet1", .kind = ControlKind::Sheet, .at = {0, 0, 240, 30}},
      {.no = Field::Tab, .name = "?Tab1", .kind = ControlKind::Tab, .parent = Field::Sheet},
      {.no = Field::Find, .name = "?loc:find", .kind = ControlKind::Entry, .at = {8, 16, 40, 8}, .tip = "Buscar",
       .message = "Buscar", .parent = Field::Tab},
      {.no = Field::Hide, .name = "?Button4", .kind = ControlKind::Button, .at = {60, 16, 40, 8}, .icon = "subir1.ico",
       .tip = "Ocultar", .parent = Field::Tab},
      {.no = Field::Exact, .name = "?LOC:EXACT", .kind = ControlKind::Check,
       .at = {180, 16, rt::DefaultSize, rt::DefaultSize}, .tip = "Buscar Exactamente", .message = "Exacto",
       .parent = Field::Tab},
      {.no = Field::List, .name = "?List1", .kind = ControlKind::List, .at = {8, 38, 120, 42}},
  };
  return layout;
}

std::vector<rt::ListRow> Rows(int count) {
  std::vector<rt::ListRow> rows;
  for (int i = 1; i <= count; ++i) rows.push_back({.text = "Fila " + std::to_string(i)});
  return rows;
}

rt::WindowLayout Small(const char* caption) {
  rt::WindowLayout layout;
  layout.caption = caption;
  layout.at = {rt::DefaultSize, rt::DefaultSize, 200, 60};
  layout.controls = {{.no = Field::Close, .name = "?Cerrar", .kind = rt::ControlKind::Button, .at = {8, 30, 50, 14},
                      .text = "Cerrar"}};
  return layout;
}

struct WidthCase {
  int columns;
  const char* keys;
};

// The key bar keeps every key as the terminal narrows: first the gaps, then the "F", then the
// labels shorten, all alike.
TEST(TermFrame, KeyBarShortensItsLabelsNeverItsKeys) {
  const WidthCase cases[] = {
      {80, "F1 Ayuda  F2 Menu  F3 Buscar  F4 Cerrar  F6 Ventana  F10 Salir"},
      {62, "F1 Ayuda  F2 Menu  F3 Buscar  F4 Cerrar  F6 Ventana  F10 Salir"},
      {61, "F1 Ayuda F2 Menu F3 Buscar F4 Cerrar F6 Ventana F10 Salir"},
      {56, "1Ayuda 2Menu 3Buscar 4Cerrar 6Ventana 10Salir"},
      {40, "1Ayud 2Menu 3Busc 4Cerr 6Vent 10Sali"},
      {20, "1A 2M 3B 4C 6V 10S"},
      {16, "1 2 3 4 6 10"},  // no letter left, every key still there
  };
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow window(Small("Ventana"));
  for (const auto& c : cases) {
    terminal.Resize(c.columns, 24);
    ASSERT_TRUE(terminal.StepUntil([&] { return display.Columns() == c.columns && display.Lines()[23] == c.keys; }))
        << c.columns << " columnas:\n" << terminal.Screen();
  }
}

struct LineCase {
  int columns;
  std::string line;
};

// The window line names every window by number, marks the active one with "*" (and draws it out of
// the reversed bar), and says how many there are; short of room the others' captions shorten
// first, down to their numbers, then the active one's.
TEST(TermFrame, WindowLineNamesTheActiveWindowAndTheCount) {
  const LineCase cases[] = {
      {80, " 1 Primera  2 Segunda *3 Tercera " + std::string(31, ' ') + " Ventana 3 de 3"},
      {48, " 1 Primera  2 Segunda *3 Tercera " + std::string(10, ' ') + " 3/3"},
      {16, " 1  2 *3 T  3/3"},
      {22, " 1  2 *3 Tercera  3/3"},  // one letter more for the others would not fit
      {30, " 1 Pri  2 Seg *3 Tercera  3/3"},
  };
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  const auto windows = OpenInTurn(terminal, {Small("Primera"), Small("Segunda"), Small("Tercera")});
  ASSERT_EQ(windows.size(), 3u);
  for (const auto& c : cases) {
    terminal.Resize(c.columns, 24);
    ASSERT_TRUE(terminal.StepUntil([&] { return display.Columns() == c.columns && display.Lines()[0] == c.line; }))
        << c.columns << " columnas:\n" << terminal.Screen();
  }
  // At 30 columns: " 1 Pri " and " 2 Seg " in the bar, "*3 Tercera " out of it.
  EXPECT_TRUE(display.Reversed(0, 1));
  EXPECT_TRUE(display.Reversed(0, 8));
  EXPECT_FALSE(display.Reversed(0, 14));
  EXPECT_FALSE(display.Reversed(0, 20));
  EXPECT_TRUE(display.Reversed(0, 27));
  // With room to spare, the blank between the labels and the count is the bar's too.
  terminal.Resize(80, 24);
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Columns() == 80 && display.Lines()[0] == cases[0].line; }))
      << terminal.Screen();
  EXPECT_TRUE(display.Reversed(0, 33));
  EXPECT_TRUE(display.Reversed(0, 64));
}

// The tenth window's number takes two columns: its label, and the long count, fit exactly at 69
// columns, and one fewer gives the short count.
TEST(TermFrame, WindowLineCountsTwoDigitNumbers) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  std::vector<rt::WindowLayout> layouts;
  for (const char* caption : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}) layouts.push_back(Small(caption));
  const auto windows = OpenInTurn(terminal, std::move(layouts));
  ASSERT_EQ(windows.size(), 10u);
  const std::string labels = " 1 A  2 B  3 C  4 D  5 E  6 F  7 G  8 H  9 I *10 J ";  // 51 columns
  const LineCase cases[] = {{69, labels + " Ventana 10 de 10"}, {68, labels + std::string(10, ' ') + " 10/10"}};
  for (const auto& c : cases) {
    terminal.Resize(c.columns, 24);
    ASSERT_TRUE(terminal.StepUntil([&] { return display.Columns() == c.columns && display.Lines()[0] == c.line; }))
        << c.columns << " columnas:\n" << terminal.Screen();
  }
}

// Esc undoes the typing in an entry and nothing more; on the menu it does nothing but say how the
// run ends; on any other window it closes it: the window's own Esc when it has one, else a close.
TEST(TermFrame, EscUndoesTypingClosesOtherWindowsAndSparesTheMenu) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow menu(Menu(), Field::List, Rows(3), {rt::Key::Esc});
  const rt::ThreadNumber menuThread = ThreadOf(menu);
  display.SetHooks({.menuThread = [menuThread] { return menuThread; }});
  ASSERT_TRUE(terminal.StepUntil([&] { return Sent(menu).size() == 1; })) << terminal.Screen();  // the entry focused
  ASSERT_THAT(Sent(menu), ElementsAre(Ev(rt::Event::Selected, Field::Find, 0)));
  terminal.Type("ab");
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[3].substr(2, 3) == "ab_"; }))
      << terminal.Screen() << ::testing::PrintToString(Sent(menu));
  terminal.Type("\x1b");
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[3].substr(2, 6) == "Buscar"; })) << terminal.Screen();
  EXPECT_EQ(display.Lines()[22], "Buscar");
  terminal.Type("\x1b");
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[22] == "Esc no cierra el menu: F10 sale del programa."; }))
      << terminal.Screen();
  terminal.Type("\t");  // the next key: the word is gone, the button's tip shows
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[22] == "Ocultar"; })) << terminal.Screen();

  LiveWindow help(Small("Ayuda"), 0, {}, {rt::Key::Esc});
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == help.Id(); }));
  terminal.Type("\x1b");
  ASSERT_TRUE(terminal.StepUntil([&] { return Sent(help).size() == 2; })) << terminal.Screen();
  LiveWindow plain(Small("Sin Esc"));
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == plain.Id(); }));
  terminal.Type("\x1b");
  ASSERT_TRUE(terminal.StepUntil([&] { return Sent(plain).size() == 2; })) << terminal.Screen();

  EXPECT_THAT(Sent(menu), ElementsAre(Ev(rt::Event::Selected, Field::Find, 0), Ev(rt::Event::Selected, Field::Hide, 0)));
  EXPECT_THAT(Sent(help), ElementsAre(Ev(rt::Event::Selected, Field::Close, 0), Ev(rt::Event::AlertKey, 0, rt::Key::Esc)));
  EXPECT_THAT(Sent(plain), ElementsAre(Ev(rt::Event::Selected, Field::Close, 0), Ev(rt::Event::CloseWindow, 0, 0)));
}

struct QuitStep {
  const char* keys;      // what the user types
  bool open;             // procedures open at that moment
  bool asks;             // the question comes up
  const char* answer;    // the keys that answer it, if it does
  int quits;             // how many times the run has been ended after it
};

// F10, Ctrl+C and Esc 0 end the run at once with nothing open; with procedures open they ask, No
// the default, and only Si ends it.
TEST(TermFrame, QuitAsksWhileProceduresAreOpen) {
  const QuitStep steps[] = {
      {"\x1b[21~", false, false, "", 1},  // F10
      {"\x03", false, false, "", 2},      // Ctrl+C
      {"\x1b" "0", false, false, "", 3},  // Esc 0
      {"\x1b[21~", true, true, "\r", 3},  // Enter: No, the default
      {"\x03", true, true, "\x1b", 3},    // Esc: No
      {"\x1b" "0", true, true, "n", 3},
      {"\x1b[21~", true, true, "s", 4},
  };
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  bool open = false;
  int quits = 0;
  display.SetHooks({.quit = [&] { ++quits; }, .proceduresOpen = [&] { return open; }});
  LiveWindow window(Small("Menu"));
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == window.Id(); }));
  const std::string question = "Hay procedimientos abiertos. Cerrarlos todos y salir?";
  for (const auto& step : steps) {
    open = step.open;
    terminal.Type(step.keys);
    if (step.asks) {
      ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, question); })) << step.keys;
      EXPECT_TRUE(ScreenHas(display, "[ Si ]  [ No ]"));
      // Framed: the caption on the top edge, the text right under it, a blank line, the buttons.
      const int caption = LineWith(display, "+- Salir del Sistema de Evaluacion -");
      EXPECT_EQ(LineWith(display, question), caption + 1);
      EXPECT_EQ(LineWith(display, "[ Si ]  [ No ]"), caption + 3);
      const int no = LineWith(display, "[ No ]");
      EXPECT_TRUE(display.Reversed(no, static_cast<int>(display.Lines()[no].find("[ No ]"))));
      EXPECT_EQ(quits, step.quits - (step.quits > 3 ? 1 : 0));
      terminal.Type(step.answer);
      ASSERT_TRUE(terminal.StepUntil([&] { return !ScreenHas(display, question) && quits == step.quits; }))
          << step.keys << " " << step.answer << ": " << quits;
      if (step.quits == 3) {
        EXPECT_EQ(display.Lines()[22], "Los procedimientos siguen abiertos.");
      }
    } else {
      ASSERT_TRUE(terminal.StepUntil([&] { return quits == step.quits; })) << step.keys;
      EXPECT_FALSE(ScreenHas(display, question));
    }
  }
}

// A click on a box's button answers the box with that button.
TEST(TermFrame, AClickOnABoxsButtonAnswersIt) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  int quits = 0;
  display.SetHooks({.quit = [&] { ++quits; }, .proceduresOpen = [] { return true; }});
  LiveWindow window(Small("Menu"));
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == window.Id(); }));
  const std::string question = "Hay procedimientos abiertos. Cerrarlos todos y salir?";
  const auto clickOn = [&](const std::string& button) {
    const int line = LineWith(display, button);
    const int column = static_cast<int>(display.Lines()[static_cast<std::size_t>(line)].find(button)) + 2;
    const std::string at = std::to_string(column + 1) + ";" + std::to_string(line + 1);
    terminal.Type("\x1b[<0;" + at + "M\x1b[<0;" + at + "m");
  };
  terminal.Type("\x1b[21~");  // F10
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, question); })) << terminal.Screen();
  clickOn("[ No ]");
  ASSERT_TRUE(terminal.StepUntil([&] { return !ScreenHas(display, question); })) << terminal.Screen();
  EXPECT_EQ(display.Lines()[22], "Los procedimientos siguen abiertos.");
  EXPECT_EQ(quits, 0);
  terminal.Type("\x1b[21~");
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, question); })) << terminal.Screen();
  clickOn("[ Si ]");
  ASSERT_TRUE(terminal.StepUntil([&] { return quits == 1; })) << terminal.Screen();
  EXPECT_FALSE(ScreenHas(display, question));
}

// F2: the menu on the screen comes to the front, saying so; one that is not there is the host's
// to show again or start.
TEST(TermFrame, F2BringsTheMenuToTheFront) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  int shows = 0;
  LiveWindow menu(Small("Menu"));
  const rt::ThreadNumber menuThread = ThreadOf(menu);
  display.SetHooks({.showMenu = [&] { ++shows; }, .menuThread = [menuThread] { return menuThread; }});
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == menu.Id(); }));
  terminal.Type("\x1bOQ");  // F2
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[22] == "El menu ya esta delante."; })) << terminal.Screen();
  LiveWindow procedure(Small("Procedimiento"));
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == procedure.Id(); }));
  terminal.Type("\x1b" "2");  // Esc 2
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == menu.Id(); })) << terminal.Screen();
  EXPECT_EQ(display.Lines()[22], "El menu esta delante.");
  EXPECT_EQ(shows, 0);
  menu.Do([](rt::Window& w, auto&) { w.SetHidden(0, true); });
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == procedure.Id(); }));
  terminal.Type("\x1bOQ");
  ASSERT_TRUE(terminal.StepUntil([&] { return shows == 1; })) << terminal.Screen();
  EXPECT_EQ(display.Active(), procedure.Id());
}

// The menu is the first window of the menu's thread, wherever it stands among the others: F2
// looks past a window that no longer shows before it, and brings the menu from behind another.
TEST(TermFrame, F2FindsTheMenuPastAHiddenWindowBeforeIt) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  int shows = 0;
  LiveWindow earlier(Small("Oculta"));
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == earlier.Id(); }));
  earlier.Do([](rt::Window& w, auto&) { w.SetHidden(0, true); });
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == 0; })) << "the hidden window stays active";
  LiveWindow menu(Small("Menu"));
  const rt::ThreadNumber menuThread = ThreadOf(menu);
  display.SetHooks({.showMenu = [&] { ++shows; }, .menuThread = [menuThread] { return menuThread; }});
  LiveWindow procedure(Small("Procedimiento"));
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == procedure.Id(); }));
  terminal.Type("\x1bOQ");  // F2
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == menu.Id(); })) << terminal.Screen();
  EXPECT_EQ(display.Lines()[22], "El menu esta delante.");
  EXPECT_EQ(shows, 0);
}

// F3 and "/" on a window without a search box (none, or only a secret's entry) leave the focus
// where it is; the keys after them still reach the window.
TEST(TermFrame, SearchKeysWithoutASearchBoxLeaveTheFocus) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  rt::WindowLayout layout = Small("Sin busqueda");
  layout.controls.insert(layout.controls.begin(), {.no = 8, .name = "?Clave", .kind = rt::ControlKind::Entry,
                                                   .at = {8, 8, 60, 10}, .secret = true});
  LiveWindow window(layout);
  ASSERT_TRUE(terminal.StepUntil([&] { return Sent(window).size() == 1; })) << terminal.Screen();
  terminal.Type("\t");  // to the button
  ASSERT_TRUE(terminal.StepUntil([&] { return Sent(window).size() == 2; })) << terminal.Screen();
  terminal.Type("\x1bOR/\r");  // F3, "/", Enter: the button is pressed
  ASSERT_TRUE(terminal.StepUntil([&] { return Sent(window).size() == 3; })) << terminal.Screen();
  EXPECT_THAT(Sent(window), ElementsAre(Ev(rt::Event::Selected, 8, 0), Ev(rt::Event::Selected, Field::Close, 0),
                                        Ev(rt::Event::Accepted, Field::Close, rt::Key::MouseLeft)));
}

// Ctrl+Z where no shell's job control could bring the program back says so and suspends nothing.
TEST(TermFrame, CtrlZWithoutJobControlSaysSo) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow window(Small("Ventana"));
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == window.Id(); }));
  terminal.Type("\x1a");
  ASSERT_TRUE(terminal.StepUntil([&] {
    return display.Lines()[22] == "Ctrl+Z no puede suspender el programa: no hay control de trabajos.";
  })) << terminal.Screen();
  EXPECT_EQ(terminal.Modes().c_lflag & (ECHO | ICANON), 0u) << "the terminal left raw mode";
}

// While a box waits, the status line says how it is answered: all of it where it fits with a
// column to spare, else its first part.
TEST(TermFrame, ABoxSaysOnTheStatusLineHowItIsAnswered) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  display.SetHooks({.quit = [] {}, .proceduresOpen = [] { return true; }});
  LiveWindow window(Small("Menu"));
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == window.Id(); }));
  terminal.Type("\x1b[21~");  // F10: the question
  const std::string all = "Intro responde, Esc cancela, la letra subrayada elige", part = "Intro responde, Esc cancela";
  for (const auto& [columns, says] : {std::pair{80, all}, {54, all}, {53, part}, {40, part}}) {
    terminal.Resize(columns, 24);
    ASSERT_TRUE(terminal.StepUntil([&] { return display.Columns() == columns && display.Lines()[22] == says; }))
        << columns << " columnas:\n" << terminal.Screen();
  }
}

// A window with nothing to focus shows the run's news on the status line; while the menu has no
// window (the host has no menu thread yet, or the menu's thread holds no window) Esc closes it as
// any other window.
TEST(TermFrame, AWindowWithNothingToFocusShowsTheNewsAndEscClosesIt) {
  const rt::ThreadNumber windowless = rt::ThisThread();  // this thread opens no window
  for (const rt::ThreadNumber menuThread : {rt::ThreadNumber{0}, windowless}) {
    PtyTerminal terminal(80, 24, "xterm-256color");
    TermDisplay& display = terminal.Display();
    display.SetHooks({.menuThread = [menuThread] { return menuThread; }});
    display.SetStatus("El menu se ha iniciado.");
    rt::WindowLayout layout;
    layout.caption = "Aviso";
    layout.at = {rt::DefaultSize, rt::DefaultSize, 200, 60};
    layout.controls = {{.no = 9, .name = "?Aviso", .kind = rt::ControlKind::Text, .at = {0, 0, 120, 8}, .text = "Sin controles"}};
    LiveWindow window(layout);
    ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "Sin controles"); })) << terminal.Screen();
    EXPECT_EQ(display.Lines()[22], "El menu se ha iniciado.") << menuThread;
    terminal.Type("\rx\x1b");  // Enter and a letter find nothing to act on; Esc closes
    ASSERT_TRUE(terminal.StepUntil([&] { return !Sent(window).empty(); })) << menuThread << "\n" << terminal.Screen();
    EXPECT_THAT(Sent(window), ElementsAre(Ev(rt::Event::CloseWindow, 0, 0))) << menuThread;
  }
}

// What was typed reaches the window before whatever the next key does: a check box's or a
// button's letter, an alerted key; a prompt's letter moves to the control after it; a button
// takes only Space and Enter.
TEST(TermFrame, TypedTextGoesBeforeLettersAndAlertedKeys) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  using rt::ControlKind;
  rt::WindowLayout layout;
  layout.caption = "Letras";
  layout.at = {rt::DefaultSize, rt::DefaultSize, 240, 80};
  layout.controls = {
      {.no = 1, .name = "?Texto", .kind = ControlKind::Entry, .at = {8, 8, 80, 10}},
      {.no = 2, .name = "?Exacto", .kind = ControlKind::Check, .at = {8, 24, 60, 10}, .text = "&Exacto"},
      {.no = 3, .name = "?Ver", .kind = ControlKind::Button, .at = {8, 40, 40, 14}, .text = "&Ver"},
      {.no = 4, .name = "?Nombre", .kind = ControlKind::Prompt, .at = {120, 8, 40, 10}, .text = "&Nombre"},
      {.no = 5, .name = "?Otro", .kind = ControlKind::Entry, .at = {160, 8, 60, 10}},
  };
  LiveWindow window(layout, 0, {}, {rt::Key::F5});
  ASSERT_TRUE(terminal.StepUntil([&] { return Sent(window).size() == 1; })) << terminal.Screen();
  const struct {
    const char* bytes;
    std::size_t events;
  } steps[] = {
      {"ab\x1b" "e", 3},     // Alt+E: the check box
      {"c\x1b" "v", 5},      // Alt+V: the button
      {"d\x1b[15~", 7},      // F5, alerted
      {"\x1b" "n", 8},       // Alt+N: the prompt, so the entry after it
      {"\x1b[Z", 9},         // Shift+Tab: past the prompt to the button
      {"x\x1bOB ", 10},      // a letter and Down do nothing on it, Space presses it
      {"\r", 11},
  };
  for (const auto& step : steps) {
    terminal.Type(step.bytes);
    ASSERT_TRUE(terminal.StepUntil([&] { return Sent(window).size() >= step.events; }))
        << "waited for " << step.events << " events\n" << ::testing::PrintToString(Sent(window));
  }
  const auto text = [](const char* typed) { return Ev(rt::Event::Accepted, 1, rt::Key::Enter) + " '" + typed + "'"; };
  EXPECT_THAT(Sent(window),
              ElementsAre(Ev(rt::Event::Selected, 1, 0), text("ab"), Ev(rt::Event::Accepted, 2, rt::Key::MouseLeft) + " =1",
                          text("abc"), Ev(rt::Event::Accepted, 3, rt::Key::MouseLeft), text("abcd"),
                          Ev(rt::Event::AlertKey, 0, rt::Key::F5), Ev(rt::Event::Selected, 5, 0),
                          Ev(rt::Event::Selected, 3, 0), Ev(rt::Event::Accepted, 3, rt::Key::MouseLeft),
                          Ev(rt::Event::Accepted, 3, rt::Key::MouseLeft)));
}

// Two sheets of tabs and a third sheet, their buttons, and a button whose holder (99) the window
// does not have.
rt::WindowLayout Sheets() {
  using rt::ControlKind;
  rt::WindowLayout layout;
  layout.caption = "Hojas";
  layout.at = {rt::DefaultSize, rt::DefaultSize, 240, 120};
  layout.controls = {
      {.no = 10, .name = "?Sheet1", .kind = ControlKind::Sheet, .at = {0, 0, 240, 40}},
      {.no = 11, .name = "?Tab1", .kind = ControlKind::Tab, .text = "&Uno", .parent = 10},
      {.no = 20, .name = "?Alfa", .kind = ControlKind::Button, .at = {8, 16, 40, 14}, .text = "Alfa", .parent = 11},
      {.no = 12, .name = "?Tab2", .kind = ControlKind::Tab, .text = "&Dos", .parent = 10},
      {.no = 2, .name = "?Beta", .kind = ControlKind::Button, .at = {8, 16, 40, 14}, .text = "Beta", .parent = 12},
      {.no = 1, .name = "?Sheet2", .kind = ControlKind::Sheet, .at = {0, 48, 116, 30}},  // a holder numbered 1
      {.no = 21, .name = "?Tab3", .kind = ControlKind::Tab, .parent = 1},
      {.no = 3, .name = "?Gamma", .kind = ControlKind::Button, .at = {8, 56, 40, 14}, .text = "Gamma", .parent = 21},
      {.no = 30, .name = "?Sheet3", .kind = ControlKind::Sheet, .at = {120, 48, 116, 30}},
      {.no = 31, .name = "?Tab4", .kind = ControlKind::Tab, .parent = 30},
      {.no = 4, .name = "?Delta", .kind = ControlKind::Button, .at = {128, 56, 40, 14}, .text = "Delta", .parent = 31},
      {.no = 5, .name = "?Fin", .kind = ControlKind::Button, .at = {8, 88, 40, 14}, .text = "Fin", .parent = 99},
      {.no = 6, .name = "?Eps", .kind = ControlKind::Button, .at = {60, 88, 40, 14}, .text = "Eps"},
  };
  return layout;
}

// Clicks: a window's label on the window line brings that window to the front, a tab's label
// shows its controls, a check box's box checks it.
TEST(TermFrame, ClicksOnTheWindowLineATabAndACheckBox) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  rt::WindowLayout layout = Sheets();
  layout.controls.push_back(
      {.no = 7, .name = "?Marca", .kind = rt::ControlKind::Check, .at = {120, 88, 60, 10}, .text = "Marca"});
  LiveWindow sheets(layout);
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == sheets.Id(); })) << terminal.Screen();
  LiveWindow other(Small("Otra"));
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == other.Id(); })) << terminal.Screen();
  // SGR mouse reports: column and line counted from 1.
  const auto click = [](int line, int column) {
    const std::string at = std::to_string(column + 1) + ";" + std::to_string(line + 1);
    return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
  };
  terminal.Type(click(0, 2));  // " 1 Hojas"
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == sheets.Id(); })) << terminal.Screen();
  ASSERT_EQ(display.Lines()[1].substr(0, 11), "<Uno> <Dos>");
  terminal.Type(click(1, 7));  // "<Dos>"
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "Beta"); })) << terminal.Screen();
  EXPECT_FALSE(ScreenHas(display, "Alfa"));
  terminal.Type(click(12, 30));  // the box of "[ ] Marca", at 120 / 4 = 30 on line 1 + 88 / 8 = 12
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "[x] Marca"); })) << terminal.Screen();
  EXPECT_THAT(Sent(sheets), ElementsAre(Ev(rt::Event::Selected, 20, 0), Ev(rt::Event::Accepted, 7, rt::Key::MouseLeft) + " =1"));
  EXPECT_THAT(Sent(other), ElementsAre(Ev(rt::Event::Selected, Field::Close, 0)));
}

// Tab and Shift+Tab on a window without controls move nothing, and the keys after them still
// reach the window.
TEST(TermFrame, TabOnAWindowWithoutControlsMovesNothing) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  rt::WindowLayout layout;
  layout.caption = "Vacia";
  layout.at = {rt::DefaultSize, rt::DefaultSize, 200, 60};
  LiveWindow window(layout);
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == window.Id(); })) << terminal.Screen();
  terminal.Type("\t\x1b[Z\x1b");  // Tab, Shift+Tab, Esc
  ASSERT_TRUE(terminal.StepUntil([&] { return !Sent(window).empty(); })) << terminal.Screen();
  EXPECT_THAT(Sent(window), ElementsAre(Ev(rt::Event::CloseWindow, 0, 0)));
}

// A control shows, and takes the focus, only when every sheet and tab that holds it does: the tab
// on the screen, no holder hidden, and no holder disabled (which shows it, dimmed, without the
// focus); a control whose holder the window does not have never reaches the window, so it does
// not show. Alt and a tab's letter bring that tab's controls.
TEST(TermFrame, OnlyControlsWhoseHoldersShowTakeTheFocus) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow window(Sheets());
  ASSERT_TRUE(terminal.StepUntil([&] { return Sent(window).size() == 1; })) << terminal.Screen();
  window.Do([](rt::Window& w, auto&) {
    w.SetHidden(1, true);
    w.SetDisabled(30, true);
  });
  ASSERT_TRUE(terminal.StepUntil([&] { return !ScreenHas(display, "Gamma"); })) << terminal.Screen();
  EXPECT_TRUE(ScreenHas(display, "Alfa"));
  EXPECT_FALSE(ScreenHas(display, "Beta"));
  EXPECT_TRUE(ScreenHas(display, "Delta"));
  EXPECT_FALSE(ScreenHas(display, "Fin"));
  terminal.Type("\t\t\t");
  ASSERT_TRUE(terminal.StepUntil([&] { return Sent(window).size() == 4; })) << ::testing::PrintToString(Sent(window));
  terminal.Type("\x1b" "d");  // Alt+D: the second tab
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "Beta"); })) << terminal.Screen();
  EXPECT_FALSE(ScreenHas(display, "Alfa"));
  terminal.Type("\t");
  ASSERT_TRUE(terminal.StepUntil([&] { return Sent(window).size() == 5; })) << terminal.Screen();
  const auto on = [](rt::FieldNo field) { return Ev(rt::Event::Selected, field, 0); };
  EXPECT_THAT(Sent(window), ElementsAre(on(20), on(6), on(20), on(6), on(2)));
  // The tab chosen goes away: the first tab that shows is on the screen again.
  window.Do([](rt::Window& w, auto&) { w.SetHidden(12, true); });
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "Alfa"); })) << terminal.Screen();
  EXPECT_FALSE(ScreenHas(display, "Beta"));
}

// A resize is no key: the display's word on the last key stays on the status line.
TEST(TermFrame, AResizeKeepsTheWordOnTheLastKey) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow menu(Small("Menu"));
  const rt::ThreadNumber menuThread = ThreadOf(menu);
  display.SetHooks({.menuThread = [menuThread] { return menuThread; }});
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == menu.Id(); }));
  terminal.Type("\x1bOQ");  // F2
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[22] == "El menu ya esta delante."; })) << terminal.Screen();
  terminal.Resize(100, 30);
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Columns() == 100 && display.Height() == 30; }));
  for (int i = 0; i < 3; ++i) display.Step(std::chrono::milliseconds(20));
  EXPECT_EQ(display.Lines()[28], "El menu ya esta delante.") << terminal.Screen();
}

// What the keys typed on the menu send, step by step: the bytes of each step and the count of
// events sent once it is done, then the whole sequence sent.
struct TypingStep {
  std::string bytes;
  std::size_t events;
};
struct TypingCase {
  const char* name;
  std::vector<TypingStep> steps;
  std::vector<std::string> sent;
};

class TermFrameTyping : public ::testing::TestWithParam<TypingCase> {};

TEST_P(TermFrameTyping, SendsWhatItsKeysMean) {
  const auto& c = GetParam();
  PtyTerminal terminal(80, 24, "xterm-256color");
  LiveWindow menu(Menu(), Field::List, Rows(3));
  ASSERT_TRUE(terminal.StepUntil([&] { return Sent(menu).size() == 1; })) << terminal.Screen();
  for (const auto& step : c.steps) {
    terminal.Type(step.bytes);
    ASSERT_TRUE(terminal.StepUntil([&] { return Sent(menu).size() >= step.events; }))
        << "waited for " << step.events << " events after a step\n" << terminal.Screen();
  }
  EXPECT_EQ(Sent(menu), c.sent) << terminal.Screen();
}

std::string On(rt::FieldNo field) { return Ev(rt::Event::Selected, field, 0); }
std::string Accepted(const char* text) {
  return Ev(rt::Event::Accepted, Field::Find, rt::Key::Enter) + " '" + text + "'";
}

const TypingCase TypingCases[] = {
    // Only a change of the text is an edit: moving in the entry and leaving it sends nothing; a
    // change sends the text as the focus leaves; Enter confirms the text as it stands.
    {"OnlyAChangeOfTheTextIsAnEdit",
     {{"\x1bOH\x1bOD\x1bOC\x1bOF\t", 2},  // Home, Left, Right, End, Tab: only the focus moves
      {"\x1b[Z", 3},                        // Shift+Tab, back
      {"xy\x1bOH\t", 5},                   // a change, sent as the focus leaves
      {"\x1b[Z", 6},
      {"\x1bOH\r", 7}},                    // Enter confirms, changed or not
     {On(Field::Find), On(Field::Hide), On(Field::Find), Accepted("xy"), On(Field::Hide), On(Field::Find),
      Accepted("xy")}},
    // The editing keys move the cursor in the text typed: Home, End, Left, Right, and Ctrl+U clears it.
    {"EditingKeysMoveTheCursorInTheText",
     {{"abc\x1bOHx\x1bOFy\x1bOD\x1bODz\r", 2},  // Home, End, Left twice
      {"\x15" "d\r", 3},                         // Ctrl+U, then from the start
      {"\x1bOH\x1bOCq\r", 4}},                  // Home, Right
     {On(Field::Find), Accepted("xabzcy"), Accepted("d"), Accepted("dq")}},
    // Backspace erases before the cursor, Delete under it, neither past the text's ends; Left and
    // Right stop at them too.
    {"BackspaceAndDeleteEraseAroundTheCursor",
     {{"abc\x7f\r", 2},                               // Backspace
      {"\x1bOH\x7f\x1b[3~\r", 3},                     // Home, Backspace (nothing before), Delete
      {"\x1bOF\x1b[3~\x1bOD\x1b[3~\r", 4},             // End, Delete (nothing under), Left, Delete
      {"xy\x1bOH\x1bODz\x1bOF\x1bOCw\r", 5},           // Left at the start, Right at the end
      {"\x7f\r", 6}},                                  // Backspace as the first key: from the end
     {On(Field::Find), Accepted("ab"), Accepted("b"), Accepted(""), Accepted("zxyw"), Accepted("zxy")}},
    // F3 and "/" go to the search box; F3 on a list searches again for the box's text; "/" typed in
    // the box is text.
    {"F3AndSlashGoToTheSearchBox",
     {{"ab\r", 2},
      {"\t\t\t", 5},    // to the button, the check box, the list
      {"\x1bOR", 6},    // F3 on the list: the same text again
      {"/", 7},          // "/": to the box
      {"/\r", 8},        // typed in the box, "/" is text
      {"\t\x1bOR", 10},  // F3 off the list: to the box
      {"c\x1bOR", 11}},   // F3 in the box: what was typed goes first
     {On(Field::Find), Accepted("ab"), On(Field::Hide), On(Field::Exact), On(Field::List), Accepted("ab"),
      On(Field::Find), Accepted("ab/"), On(Field::Hide), On(Field::Find), Accepted("ab/c")}},
};

INSTANTIATE_TEST_SUITE_P(Keys, TermFrameTyping, ::testing::ValuesIn(TypingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A click on a button or a check box hands on what was typed first; a click where nothing is
// drawn does nothing.
TEST(TermFrame, AClickHandsOnWhatWasTypedFirst) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow menu(Menu(), Field::List, Rows(3));
  ASSERT_TRUE(terminal.StepUntil([&] { return Sent(menu).size() == 1; })) << terminal.Screen();
  const auto click = [](int line, int column) {
    const std::string at = std::to_string(column + 1) + ";" + std::to_string(line + 1);
    return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
  };
  ASSERT_EQ(display.Lines()[3].substr(15, 11), "[ Ocultar ]");
  terminal.Type(click(15, 70));  // nothing there
  terminal.Type("ab" + click(3, 18));  // the button
  ASSERT_TRUE(terminal.StepUntil([&] { return Sent(menu).size() >= 3; })) << ::testing::PrintToString(Sent(menu));
  terminal.Type("c" + click(3, 46));  // the check box's box, at 180 / 4 = 45
  ASSERT_TRUE(terminal.StepUntil([&] { return Sent(menu).size() >= 5; })) << ::testing::PrintToString(Sent(menu));
  terminal.Type("\t" + click(3, 4));  // to the button, then a click on the entry focuses it again
  ASSERT_TRUE(terminal.StepUntil([&] { return Sent(menu).size() >= 7; })) << ::testing::PrintToString(Sent(menu));
  EXPECT_THAT(Sent(menu), ElementsAre(On(Field::Find), Accepted("ab"), Ev(rt::Event::Accepted, Field::Hide, rt::Key::MouseLeft),
                                      Accepted("abc"), Ev(rt::Event::Accepted, Field::Exact, rt::Key::MouseLeft) + " =1",
                                      On(Field::Hide), On(Field::Find)));
}

// A text sent while the window is busy stays on the screen, and the next keys go on from it, until
// the window has taken it; then the window's own text shows, whatever it made of it.
TEST(TermFrame, ASentTextStandsUntilTheWindowHasTakenIt) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow menu(Menu(), Field::List, Rows(3));
  ASSERT_TRUE(terminal.StepUntil([&] { return Sent(menu).size() == 1; })) << terminal.Screen();
  std::promise<void> release;
  menu.Do([busy = release.get_future().share()](rt::Window&, auto&) { busy.wait(); });
  terminal.Type("abc\r");
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "abc_______"); })) << terminal.Screen();
  terminal.Type("\x1bOHx\x1bOFy\r");  // Home, End: from the text sent, not the window's empty one
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "xabcy_____"); })) << terminal.Screen();
  release.set_value();
  ASSERT_TRUE(terminal.StepUntil([&] { return Sent(menu).size() == 3; })) << terminal.Screen();
  EXPECT_THAT(Sent(menu), ElementsAre(On(Field::Find), Accepted("abc"), Accepted("xabcy")));
  menu.Do([](rt::Window& w, auto&) {
    w.Bind(Field::Find, {.read = [] { return std::string("otra"); }});
    w.Display(Field::Find);
  });
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "otra______"); })) << terminal.Screen();
  terminal.Type("\x1bOHz\r");
  ASSERT_TRUE(terminal.StepUntil([&] { return Sent(menu).size() == 4; })) << terminal.Screen();
  EXPECT_EQ(Sent(menu).back(), Accepted("zotra"));
}

// A text longer than its entry shows the part around the cursor: its end with a column for the
// cursor after typing, its start after Home.
TEST(TermFrame, ATextLongerThanItsEntryShowsAroundTheCursor) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow menu(Menu(), Field::List, Rows(3));
  ASSERT_TRUE(terminal.StepUntil([&] { return Sent(menu).size() == 1; })) << terminal.Screen();
  const auto entry = [&] { return display.Lines()[3].substr(2, 10); };  // ten columns from column 2
  terminal.Type("abcdefghijkl");
  ASSERT_TRUE(terminal.StepUntil([&] { return entry() == "defghijkl_"; })) << terminal.Screen();
  terminal.Type("\x1bOH");
  ASSERT_TRUE(terminal.StepUntil([&] { return entry() == "abcdefghij"; })) << terminal.Screen();
  terminal.Type("\x1bOF");
  ASSERT_TRUE(terminal.StepUntil([&] { return entry() == "defghijkl_"; })) << terminal.Screen();
}

// An entry that holds a text of the window's: moving in it, or typing the same text again, is no
// edit, and nothing is sent as the focus leaves; a text that differs is.
TEST(TermFrame, AnEntrysOwnTextUnchangedIsNoEdit) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow menu(Menu(), Field::List, Rows(3));
  ASSERT_TRUE(terminal.StepUntil([&] { return Sent(menu).size() == 1; })) << terminal.Screen();
  menu.Do([](rt::Window& w, auto&) {
    w.Bind(Field::Find, {.read = [] { return std::string("plan"); }});
    w.Display(Field::Find);
  });
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "plan______"); })) << terminal.Screen();
  const struct {
    const char* bytes;
    std::size_t events;
  } steps[] = {
      {"\x1bOH\x1bOC\x1bOF\t", 2},  // Home, Right, End, Tab: to the button
      {"\x1b[Z", 3},                  // back
      {"\x15plan\t", 4},              // Ctrl+U and the same text again, Tab
      {"\x1b[Z", 5},
      {"\x1bOHx\t", 7},               // a change: sent as the focus leaves
      {"\x1b[Z", 8},
      {"\x1bODy\t", 10},              // Left as the first key moves from the end
  };
  for (const auto& step : steps) {
    terminal.Type(step.bytes);
    ASSERT_TRUE(terminal.StepUntil([&] { return Sent(menu).size() >= step.events; }))
        << "waited for " << step.events << " events\n" << ::testing::PrintToString(Sent(menu));
  }
  EXPECT_THAT(Sent(menu), ElementsAre(On(Field::Find), On(Field::Hide), On(Field::Find), On(Field::Hide), On(Field::Find),
                                      Accepted("xplan"), On(Field::Hide), On(Field::Find), Accepted("xplayn"),
                                      On(Field::Hide)));
}

// A list draws the rows its height holds (a page), from the row the window puts at its top; the
// focus shows as ">" beside the row the next key moves from, with the cursor on it; "^" and "v"
// say that rows lie beyond.
TEST(TermFrame, AListShowsItsPageItsTopRowAndItsFocus) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  // 42 units from line 38 / 8 = 4: six lines of cells, five rows of the window's.
  LiveWindow menu(Menu(), Field::List, Rows(30));
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "Fila 5"); })) << terminal.Screen();
  EXPECT_EQ(display.Lines()[5], "  Fila 1");
  EXPECT_EQ(display.Lines()[9], "  Fila 5" + std::string(23, ' ') + "v");
  EXPECT_EQ(display.Lines()[10], "");
  menu.Do([](rt::Window& w, auto&) {
    w.Select(Field::List, 20);
  });
  // The window's top row: the highlighted row at the bottom of the page, 16 at the top.
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[5].substr(0, 9) == "  Fila 16"; })) << terminal.Screen();
  EXPECT_EQ(display.Lines()[5], "  Fila 16" + std::string(22, ' ') + "^");
  EXPECT_EQ(display.Lines()[9], " >Fila 20" + std::string(22, ' ') + "v");
  EXPECT_EQ(display.Lines()[10], "");
  EXPECT_TRUE(display.Reversed(9, 2));
  EXPECT_TRUE(display.Bold(9, 2)) << "the highlighted row of the focused list stands out";
  // The status line tells where the row stands while the list has the focus (the highlight
  // brought it there).
  EXPECT_EQ(display.Lines()[22], std::string(75, ' ') + "20/30");
  terminal.Type("\t");
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[22] == "Buscar"; })) << terminal.Screen();
  // Without the focus the highlight stays, neither bold nor marked.
  EXPECT_TRUE(display.Reversed(9, 2));
  EXPECT_FALSE(display.Bold(9, 2));
  EXPECT_EQ(display.Lines()[9], "  Fila 20" + std::string(22, ' ') + "v");
}

// Below the size the window needs, the terminal says so, and the frame still shows.
TEST(TermFrame, ATerminalTooSmallSaysSo) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow menu(Menu(), Field::List, Rows(3));
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "Fila 1"); })) << terminal.Screen();
  terminal.Resize(30, 24);
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[1] == "La terminal es demasiado"; })) << terminal.Screen();
  EXPECT_EQ(display.Lines()[2], "pequena (minimo 40x24)");
  EXPECT_FALSE(ScreenHas(display, "Fila 1"));
  EXPECT_EQ(display.Lines()[23], "1Ayu 2Men 3Bus 4Cer 6Ven 10Sal");
  // The window's keys do nothing while it cannot show; the frame's still work (F1: once the keys
  // page shows, the keys before it were taken).
  terminal.Type("\tab\r\x1bOP");
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "Teclas del"); })) << terminal.Screen();
  terminal.Type("\x1b");
  ASSERT_TRUE(terminal.StepUntil([&] { return !ScreenHas(display, "Teclas del"); })) << terminal.Screen();
  terminal.Resize(50, 24);
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "Fila 1"); })) << terminal.Screen();
  EXPECT_FALSE(ScreenHas(display, "demasiado"));
  EXPECT_THAT(Sent(menu), ElementsAre(Ev(rt::Event::Selected, Field::Find, 0)));
}

// A button with only a picture shows its tip, a check box without a text its message, a tab
// without a text takes no line, and an empty entry its hint over its extent.
TEST(TermFrame, ControlsSayWhatTheyAre) {
  PtyTerminal terminal(80, 24, "vt100");
  TermDisplay& display = terminal.Display();
  LiveWindow menu(Menu(), Field::List, Rows(3));
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "Fila 1"); })) << terminal.Screen();
  const auto lines = display.Lines();
  EXPECT_EQ(lines[1], "");  // the sheet's line: its tab has no text
  // Line 1 + 16 / 8 = 3: the entry at column 2, ten columns; the button at 15, wide enough for its
  // tip; the check box at 45.
  EXPECT_EQ(lines[3], "  Buscar____   [ Ocultar ]" + std::string(19, ' ') + "[ ] Exacto") << terminal.Screen();
}

// A text breaks at words and scrolls with Up and Down when it is longer than its place.
TEST(TermFrame, TextsBreakAtWordsAndScroll) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  rt::WindowLayout layout = Small("Ayuda");
  layout.controls.push_back({.no = 9, .name = "?Ayuda", .kind = rt::ControlKind::Text, .at = {0, 0, 60, 16},
                             .text = "Menu del area: busque, expanda y elija una opcion del arbol."});
  LiveWindow help(layout);
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "Menu del area:"); })) << terminal.Screen();
  // 15 columns, two lines: broken at words in 14, the last column for the marks.
  EXPECT_EQ(display.Lines()[1], "Menu del area:");
  EXPECT_EQ(display.Lines()[2], "busque,       v");
  terminal.Type("\x1bOB");  // Down
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[1] == "busque,       ^"; })) << terminal.Screen();
  EXPECT_EQ(display.Lines()[2], "expanda y     v");
  terminal.Type("\x1b[6~");  // PageDown: two lines on
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[1] == "elija una     ^"; })) << terminal.Screen();
  EXPECT_EQ(display.Lines()[2], "opcion del    v");
  terminal.Type("\x1b[6~");  // and to the end
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[2] == "arbol."; })) << terminal.Screen();
  EXPECT_EQ(display.Lines()[1], "opcion del    ^");
  terminal.Type("\x1b[5~");  // PageUp: two lines back
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[1] == "expanda y     ^"; })) << terminal.Screen();
  terminal.Type("\x1b[5~");  // and to the top, no further
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[1] == "Menu del area:"; })) << terminal.Screen();
  EXPECT_EQ(display.Lines()[2], "busque,       v");
  EXPECT_THAT(Sent(help), ElementsAre(Ev(rt::Event::Selected, Field::Close, 0)));
}

// Up and Down scroll the text that is longer than its place, past a short one, a hidden one and
// one without a size before it; the other keys still reach the focused button.
TEST(TermFrame, OnlyTheLongTextScrollsAndOtherKeysPass) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  const std::string long_ = "Menu del area: busque, expanda y elija una opcion del arbol.";
  rt::WindowLayout layout = Small("Ayuda");
  layout.controls.push_back({.no = 11, .name = "?Oculto", .kind = rt::ControlKind::Text, .at = {120, 8, 60, 16}, .text = long_});
  layout.controls.push_back({.no = 12, .name = "?Libre", .kind = rt::ControlKind::Text,
                             .at = {120, 40, rt::DefaultSize, rt::DefaultSize}, .text = long_});
  layout.controls.push_back({.no = 8, .name = "?Titulo", .kind = rt::ControlKind::Text, .at = {0, 0, 60, 8}, .text = "Ayuda:"});
  layout.controls.push_back({.no = 9, .name = "?Ayuda", .kind = rt::ControlKind::Text, .at = {0, 8, 60, 16},
                             .text = "Menu del area: busque, expanda y elija una opcion del arbol."});
  LiveWindow help(layout);
  help.Do([](rt::Window& w, auto&) { w.SetHidden(11, true); });
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[2] == "Menu del area:"; })) << terminal.Screen();
  EXPECT_EQ(display.Lines()[1], "Ayuda:");
  terminal.Type("\x1bOB");  // Down
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[2] == "busque,       ^"; })) << terminal.Screen();
  EXPECT_EQ(display.Lines()[1], "Ayuda:");
  terminal.Type("\x1bOA");  // Up
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[2] == "Menu del area:"; })) << terminal.Screen();
  terminal.Type("\r");
  ASSERT_TRUE(terminal.StepUntil([&] { return Sent(help).size() == 2; })) << terminal.Screen();
  EXPECT_THAT(Sent(help), ElementsAre(Ev(rt::Event::Selected, Field::Close, 0),
                                      Ev(rt::Event::Accepted, Field::Close, rt::Key::MouseLeft)));
}

// The keys page: F1 (or Esc 1) opens it, it scrolls, Esc closes it; it names the hot keys and the
// digits for terminals without function keys.
TEST(TermFrame, F1ShowsTheKeys) {
  PtyTerminal terminal(80, 12, "vt100");
  TermDisplay& display = terminal.Display();
  LiveWindow window(Small("Ventana"));
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "Cerrar"); })) << terminal.Screen();
  terminal.Type("\x1b" "1");
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[1] == "Teclas del Sistema de Evaluacion"; }))
      << terminal.Screen();
  // Page by page (PageDown as tmux sends it, which vt100's description does not name).
  const auto page = [&] {
    std::string text;
    for (int line = 1; line <= 9; ++line) text += display.Lines()[line] + "\n";
    return text;
  };
  std::string seen = page();
  for (int i = 0; i < 2; ++i) {
    const std::string before = page();
    terminal.Type("\x1b[6~");
    ASSERT_TRUE(terminal.StepUntil([&] { return page() != before; })) << terminal.Screen();
    seen += page();
  }
  // Up: one line back.
  const std::string second = display.Lines()[2];
  terminal.Type("\x1bOA");
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[3] == second; })) << terminal.Screen();
  EXPECT_NE(seen.find("Alt+F11     la ayuda de seguridad del menu"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Alt+F12     la definicion de seguridad del menu"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Esc y un digito, o Alt+digito,"), std::string::npos) << seen;
  terminal.Type("\x1b");
  ASSERT_TRUE(terminal.StepUntil([&] { return !ScreenHas(display, "Teclas del"); })) << terminal.Screen();
  EXPECT_TRUE(ScreenHas(display, "Cerrar"));
  EXPECT_THAT(Sent(window), ElementsAre(Ev(rt::Event::Selected, Field::Close, 0)));
}

// The keys page says with "^" and "v" in its last column that lines lie above or below; End
// shows its last line at the bottom, and a taller terminal then shows more of it from above
// rather than blank lines under its end.
TEST(TermFrame, TheKeysPageMarksWhatLiesBeyondAndEndsAtTheBottom) {
  PtyTerminal terminal(80, 12, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow window(Small("Ventana"));
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "Cerrar"); })) << terminal.Screen();
  const auto marked = [](const std::string& text, char mark) { return text + std::string(79 - text.size(), ' ') + mark; };
  const std::string title = "Teclas del Sistema de Evaluacion", last = "hacen de F1 a F10 (0 es F10).";
  terminal.Type("\x1bOP");  // F1: nine lines, from the top
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[1] == title; })) << terminal.Screen();
  EXPECT_EQ(display.Lines()[10], "Esc cierra; flechas y paginas recorren");
  EXPECT_EQ(display.Lines()[9], marked("Alt+F11     la ayuda de seguridad del menu", 'v'));
  terminal.Type("\x1bOF");  // End
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[9] == last; })) << terminal.Screen();
  EXPECT_EQ(display.Lines()[1], marked("Flechas     mueven por la lista; Derecha abre, Izquierda cierra", '^'));
  terminal.Resize(80, 20);  // seventeen lines: the end stays at the bottom
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Height() == 20 && display.Lines()[17] == last; }))
      << terminal.Screen();
  EXPECT_EQ(display.Lines()[1], marked("F4, Alt+F4  cierra la ventana activa", '^'));
  terminal.Type("\x1bOH");  // Home
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[1] == title; })) << terminal.Screen();
  EXPECT_EQ(display.Lines()[17], marked("            (en el menu no hace nada)", 'v'));
}

// The keys page moves by a line with Down and Up, by its nine lines with PageDown and PageUp,
// never before its first line nor past the one that puts its end at the bottom; a page that fits
// does not move at all.
TEST(TermFrame, TheKeysPageMovesByLinesAndByPages) {
  PtyTerminal terminal(80, 12, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow window(Small("Ventana"));
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "Cerrar"); })) << terminal.Screen();
  const auto marked = [](const std::string& text) { return text + std::string(79 - text.size(), ' ') + "^"; };
  const std::string title = "Teclas del Sistema de Evaluacion";
  const std::string Down = "\x1bOB", Up = "\x1bOA", PageDown = "\x1b[6~", PageUp = "\x1b[5~";
  const struct {
    const std::string& key;
    std::string first;  // the page's first line on the screen after it
  } steps[] = {
      {Down, marked("")},  // the blank line under the title
      {Down, marked("F1          estas teclas (Esc las cierra)")},
      {Up, marked("")},
      {Up, title},
      {Up, title},
      {PageDown, marked("Alt+F12     la definicion de seguridad del menu")},
      {PageDown, marked("Flechas     mueven por la lista; Derecha abre, Izquierda cierra")},
      {Down, marked("Flechas     mueven por la lista; Derecha abre, Izquierda cierra")},
      {PageUp, marked("F3, /       al cuadro de busqueda; F3 en la lista busca otra vez")},
      {PageUp, title},
  };
  terminal.Type("\x1bOP");
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[1] == title; })) << terminal.Screen();
  int number = 0;
  for (const auto& step : steps) {
    ++number;
    terminal.Type(step.key + "\x0c");  // and Ctrl+L, which moves nothing: once it is drawn, the key was taken
    ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[1] == step.first; }))
        << "step " << number << "\n" << terminal.Screen();
    // The title alone in bold, wherever it stands.
    EXPECT_EQ(display.Bold(1, 0), step.first == title) << "step " << number;
    EXPECT_FALSE(display.Bold(2, 0)) << "step " << number;
  }
  // From its end, thirty lines: all of it shows, from its first line.
  terminal.Type("\x1bOF");
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[9] == "hacen de F1 a F10 (0 es F10)."; })) << terminal.Screen();
  terminal.Resize(80, 30);
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Height() == 30 && display.Lines()[1] == title; })) << terminal.Screen();
  EXPECT_EQ(display.Lines()[22], "hacen de F1 a F10 (0 es F10).");
  // Closed and opened again, it starts from its first line.
  terminal.Resize(80, 12);
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Height() == 12; }));
  terminal.Type(PageDown);
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[1] != title; })) << terminal.Screen();
  terminal.Type("\x1b");
  ASSERT_TRUE(terminal.StepUntil([&] { return !ScreenHas(display, "Teclas del"); })) << terminal.Screen();
  terminal.Type("\x1bOP");
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "Teclas del"); })) << terminal.Screen();
  EXPECT_EQ(display.Lines()[1], title);
}

// Ctrl+L draws the whole screen again, from a cleared one, on a window and on the keys page
// (xterm clears with "\x1b[H\x1b[2J").
TEST(TermFrame, CtrlLDrawsTheWholeScreenAgain) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow window(Small("Ventana"));
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "Cerrar"); })) << terminal.Screen();
  for (const char* before : {"", "\x1bOP"}) {  // the window, then the keys page
    terminal.Type(before);
    ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, *before == 0 ? "Cerrar" : "Teclas del"); }));
    for (int i = 0; i < 3; ++i) display.Step(std::chrono::milliseconds(0));
    const std::size_t from = terminal.Output().size();
    terminal.Type("\x0c");
    ASSERT_TRUE(terminal.StepUntil([&] { return terminal.OutputHas(from, "\x1b[H\x1b[2J", std::chrono::milliseconds(0)); }))
        << (*before == 0 ? "on the window" : "on the keys page");
    EXPECT_TRUE(terminal.OutputHas(from, *before == 0 ? "Cerrar" : "Teclas del", std::chrono::seconds(5)));
  }
}

// On a narrow terminal the keys page breaks a key's text under itself, past the key's column of
// twelve; with no room for that (22 columns or fewer) the lines break as any text.
TEST(TermFrame, TheKeysPageBreaksAKeysTextUnderItself) {
  const struct {
    int columns;
    std::vector<std::string> lines;  // lines 1 to 6
  } cases[] = {
      {40, {"Teclas del Sistema de Evaluacion", "", "F1          estas teclas (Esc las", "            cierra)",
            "F2          el menu delante; lo vuelve a", "            mostrar o a iniciar"}},
      {23, {"Teclas del Sistema de", "Evaluacion", "", "F1          estas", "            teclas (Esc",
            "            las cierra)"}},
      {22, {"Teclas del Sistema de", "Evaluacion", "", "F1          estas", "teclas (Esc las", "cierra)"}},
  };
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow window(Small("Ventana"));
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "Cerrar"); })) << terminal.Screen();
  terminal.Type("\x1bOP");
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "Teclas del"); })) << terminal.Screen();
  for (const auto& c : cases) {
    terminal.Resize(c.columns, 24);
    const auto shown = [&] {
      const auto lines = display.Lines();
      return std::vector<std::string>(lines.begin() + 1, lines.begin() + 7);
    };
    ASSERT_TRUE(terminal.StepUntil([&] { return display.Columns() == c.columns; }));
    EXPECT_EQ(shown(), c.lines) << c.columns << " columnas:\n" << terminal.Screen();
  }
}

// On the menu, where Esc does nothing, a digit typed within a second after it is the function
// key, as Esc and the digit together are; typed later, or after an Esc that did something, it is a
// digit.
TEST(TermFrame, AnIdleEscThenADigitIsAFunctionKey) {
  PtyTerminal terminal(80, 24, "vt100");
  TermDisplay& display = terminal.Display();
  LiveWindow menu(Menu(), Field::List, Rows(3));
  const rt::ThreadNumber menuThread = ThreadOf(menu);
  display.SetHooks({.menuThread = [menuThread] { return menuThread; }});
  ASSERT_TRUE(terminal.StepUntil([&] { return Sent(menu).size() == 1; })) << terminal.Screen();
  terminal.Type("\x1b");
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[22] == "Esc no cierra el menu: F10 sale del programa."; }))
      << terminal.Screen();
  terminal.Type("1");
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[1] == "Teclas del Sistema de Evaluacion"; }))
      << terminal.Screen();
  terminal.Type("\x1b");
  ASSERT_TRUE(terminal.StepUntil([&] { return !ScreenHas(display, "Teclas del"); })) << terminal.Screen();
  terminal.Type("a\x1b");  // typed, then undone: an Esc that did something
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[3].substr(2, 6) == "Buscar"; })) << terminal.Screen();
  terminal.Type("1");
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[3].substr(2, 2) == "1_"; })) << terminal.Screen();
  EXPECT_FALSE(ScreenHas(display, "Teclas del"));
}

// A terminal that cannot place the cursor is refused, saying what to use instead.
TEST(TermFrame, RefusesATerminalThatCannotPlaceTheCursor) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::string what;
  try {
    TermDisplay display(slave, slave, "dumb");
  } catch (const std::runtime_error& error) {
    what = error.what();
  }
  ::close(slave);
  ::close(master);
  EXPECT_NE(what.find("el terminal dumb no puede situar el cursor"), std::string::npos) << what;
  EXPECT_NE(what.find("--terminal"), std::string::npos) << what;
  EXPECT_NE(what.find("--headless"), std::string::npos) << what;
}

// The descriptors the process holds, by number.
std::vector<int> OpenDescriptors() {
  std::vector<int> open;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    open.push_back(std::stoi(entry.path().filename().string()));
  }
  std::sort(open.begin(), open.end());
  return open;
}

// A terminal refused, for whatever reason, leaves no descriptor open behind it, and the reason
// names the terminal; without TERM it says so.
TEST(TermFrame, ARefusedTerminalLeavesNothingOpenAndSaysWhy) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const char* saved = std::getenv("TERM");
  const std::string term = saved != nullptr ? saved : "";
  const struct {
    const char* name;
    const char* type;  // nullptr: TERM, unset
    const char* says;
  } cases[] = {
      {"dumb", "dumb", "el terminal dumb no puede situar el cursor"},
      {"sin TERM", nullptr, "no se puede usar el terminal (sin TERM)"},
  };
  for (const auto& c : cases) {
    if (c.type == nullptr) ::unsetenv("TERM");
    // The listing's own descriptor comes and goes within each listing.
    const auto before = OpenDescriptors();
    std::string what;
    try {
      TermDisplay display(slave, slave, c.type);
    } catch (const std::runtime_error& error) {
      what = error.what();
    }
    EXPECT_EQ(OpenDescriptors(), before) << c.name;
    EXPECT_NE(what.find(c.says), std::string::npos) << c.name << ": " << what;
    if (saved != nullptr) ::setenv("TERM", term.c_str(), 1);
  }
  ::close(slave);
  ::close(master);
}

// NO_COLOR, whatever its value, gives the monochrome rendering; empty, it does not count.
TEST(TermFrame, NoColorGivesMonochrome) {
  const struct {
    const char* value;
    int colours;
  } cases[] = {{"1", 0}, {"no", 0}, {"", 256}};
  for (const auto& c : cases) {
    ::setenv("NO_COLOR", c.value, 1);
    {
      PtyTerminal terminal(80, 24, "xterm-256color");
      EXPECT_EQ(terminal.Display().TerminalColours(), c.colours) << "NO_COLOR=\"" << c.value << "\"";
    }
    ::unsetenv("NO_COLOR");
  }
}

}  // namespace
}  // namespace termdisplay::testing
