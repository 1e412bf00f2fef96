// The terminal display through a pseudo-terminal, against real runtime windows on their own
// threads: what it draws where, what the keys and the mouse send back, the fit to the terminal,
// the windows one at a time, message boxes and colours.
#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pty_fixture.h"
#include "runtime/display.h"
#include "runtime/threads.h"
#include "testsupport/live_window.h"
#include "testsupport/wait.h"

namespace termdisplay::testing {
namespace {

using testsupport::LiveWindow;
using testsupport::Seen;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace Field {
constexpr rt::FieldNo Sheet = 1, Tab = 2, Find = 3, Exact = 4, Expand = 5, Collapse = 6, Tree = 7, Secret = 8;
}

// A menu's shape: a sheet with a tab that holds the search, two buttons, a tree, and an entry
// that holds a secret.
rt::WindowLayout MenuLayout(int width = 222, int height = 362) {
  using rt::ControlKind;
  rt::WindowLayout layout;
  layout.name = "Prueba001";
  layout.caption = "Ventana de prueba";
  layout.at = {rt::DefaultSize, rt::DefaultSize, width, height};
  layout.controls = {
      {.no = Field::Sheet, .name = "?Sheet1", .kind = ControlKind::Sheet, .at = {3, 1, 216, 44}},
      {.no = Field::Tab, .name = "?Tab1", .kind = ControlKind::Tab, .text = "Buscar", .parent = Field::Sheet},
      {.no = Field::Find, .name = "?loc:find", .kind = ControlKind::Entry, .at = {7, 18, 60, 10},
       .picture = "@s6", .tip = "Buscar", .message = "Texto a buscar", .parent = Field::Tab},
      {.no = Field::Exact, .name = "?LOC:EXACT", .kind = ControlKind::Check,
       .at = {199, 18, rt::DefaultSize, rt::DefaultSize}, .parent = Field::Tab},
      {.no = Field::Expand, .name = "?Button7", .kind = ControlKind::Button, .at = {87, 30, 77, 14},
       .text = "&Expandir Todo", .parent = Field::Tab},
      {.no = Field::Collapse, .name = "?Button8", .kind = ControlKind::Button, .at = {13, 30, 73, 14},
       .text = "Contraer Todo", .parent = Field::Tab},
      {.no = Field::Tree, .name = "?List1", .kind = ControlKind::List, .at = {4, 61, 215, 300},
       .format = "88L(2)*ITQ'Nombre'", .tree = true},
      {.no = Field::Secret, .name = "?Clave", .kind = ControlKind::Entry, .at = {120, 18, 40, 10}, .parent = Field::Tab,
       .secret = true},
  };
  return layout;
}

std::vector<rt::ListRow> TreeRows() {
  return {
      {.text = "Evaluaciones", .level = -1},
      {.text = "Plan de Accion", .level = 2},
      {.text = "Transacciones", .level = 2},
      {.text = "Reportes", .level = 1},
      {.text = "Administracion", .level = 1},
      {.text = "Modulo de Administracion", .level = 2},
  };
}

// What the user did: the events but the window's opening and its sizes.
std::vector<Seen> UserEvents(std::vector<Seen> events) {
  events.erase(std::remove_if(events.begin(), events.end(), [](const Seen& seen) {
                 return seen.code == rt::Event::Sized || seen.code == rt::Event::OpenWindow;
               }),
               events.end());
  return events;
}

// The events a window took, written as text for a whole-sequence comparison.
std::vector<std::string> Described(const std::vector<Seen>& events) {
  std::vector<std::string> texts;
  for (const auto& seen : events) {
    std::string text = std::to_string(seen.code) + " f" + std::to_string(seen.field) + " k" + std::to_string(seen.key);
    if (const auto* value = std::get_if<long>(&seen.input)) text += " =" + std::to_string(*value);
    if (const auto* value = std::get_if<std::string>(&seen.input)) text += " '" + *value + "'";
    if (const auto* size = std::get_if<rt::Size>(&seen.input)) {
      text += " " + std::to_string(size->width) + "x" + std::to_string(size->height);
    }
    texts.push_back(text);
  }
  return texts;
}

// A box asked on a thread of its own. Whatever the test's end, the box is released and its
// thread waited for within a bound, so that no future holds the test at its end.
class AskedBox {
 public:
  AskedBox(TermDisplay& display, rt::MessageRequest request)
      : display_(display), asked_(std::async(std::launch::async, [this, request] { return display_.Ask(request); })) {}
  ~AskedBox() {
    if (!asked_.valid()) return;  // its answer was taken
    display_.ReleaseWaiting();
    const testsupport::Watchdog watch("the end of a released box's thread", std::chrono::seconds(5),
                                      [this] { display_.ReleaseWaiting(); });
    asked_.wait();
  }
  AskedBox(const AskedBox&) = delete;
  AskedBox& operator=(const AskedBox&) = delete;

  bool Returned() const { return asked_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  // Success once Ask has returned or thrown, within the bound; else the box is released and the
  // failure names `what`.
  ::testing::AssertionResult Returns(std::string_view what) {
    return testsupport::Ready(asked_, what, [this] { display_.ReleaseWaiting(); }, std::chrono::seconds(5));
  }
  // What Ask returned, or its throw; only once it has (Returned, Returns).
  rt::Buttons Answer() { return asked_.get(); }

 private:
  TermDisplay& display_;
  std::future<rt::Buttons> asked_;
};

std::string Event(rt::EventCode code, rt::FieldNo field, rt::KeyCode key) {
  return std::to_string(code) + " f" + std::to_string(field) + " k" + std::to_string(key);
}

std::vector<Seen> Sizes(const LiveWindow& window) {
  auto events = window.Events();
  events.erase(std::remove_if(events.begin(), events.end(), [](const Seen& seen) { return seen.code != rt::Event::Sized; }),
               events.end());
  return events;
}

// A button's label: its text centred between its brackets, even when it fills them; without a
// text, its tip, else its message, else its picture's name without the extension.
TEST(TermDisplay, ButtonsShowTheirTextOrWhatTheyDo) {
  using rt::ControlKind;
  rt::WindowLayout layout{.name = "Botones", .caption = "Botones", .at = {rt::DefaultSize, rt::DefaultSize, 200, 100}};
  layout.controls = {
      {.no = 1, .name = "?Texto", .kind = ControlKind::Entry, .at = {8, 72, 40, 10}, .picture = "@s5"},
      {.no = 2, .name = "?Imprimir", .kind = ControlKind::Button, .at = {8, 8, rt::DefaultSize, 14}, .icon = "imprimir.ico"},
      {.no = 3, .name = "?Justo", .kind = ControlKind::Button, .at = {8, 24, 20, 14}, .text = "Abc"},
      {.no = 4, .name = "?Punta", .kind = ControlKind::Button, .at = {8, 40, rt::DefaultSize, 14}, .icon = "lupa.ico",
       .tip = "Buscar", .message = "Texto a buscar"},
      {.no = 5, .name = "?Fin", .kind = ControlKind::Button, .at = {8, 56, rt::DefaultSize, 14}, .icon = "puerta.ico",
       .message = "Salir"},
  };
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow window(layout);
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "Salir"); })) << terminal.Screen();
  const auto lines = display.Lines();
  // Line 1 + y / 8, from column x / 4.
  const struct {
    int line;
    const char* shown;
  } buttons[] = {{2, "[ imprimir ]"}, {4, "[Abc]"}, {6, "[ Buscar ]"}, {8, "[ Salir ]"}};
  for (const auto& button : buttons) {
    ASSERT_LT(button.line, static_cast<int>(lines.size()));
    EXPECT_EQ(lines[static_cast<std::size_t>(button.line)].substr(2), button.shown) << terminal.Screen();
  }
}

// While the display runs, every key reaches it as typed: no echo, no line editing, Ctrl+C, Ctrl+S
// and Enter as keys of their own; at its end the terminal edits lines and echoes again.
TEST(TermDisplay, TakesTheTerminalsKeysRawUntilItEnds) {
  struct sigaction before{};
  ASSERT_EQ(::sigaction(SIGWINCH, nullptr, &before), 0);
  PtyTerminal terminal(80, 24, "xterm");
  struct sigaction during{};
  ASSERT_EQ(::sigaction(SIGWINCH, nullptr, &during), 0);
  EXPECT_NE(during.sa_handler, before.sa_handler) << "la pantalla no atiende los cambios de tamano";
  const termios running = terminal.Modes();
  const struct {
    const char* what;
    tcflag_t flags;
    tcflag_t bit;
  } modes[] = {
      {"eco", running.c_lflag, ECHO},           {"edicion de lineas", running.c_lflag, ICANON},
      {"senales por teclas", running.c_lflag, ISIG}, {"Ctrl+S y Ctrl+Q", running.c_iflag, IXON},
      {"Enter como salto de linea", running.c_iflag, ICRNL},
  };
  for (const auto& mode : modes) EXPECT_EQ(mode.flags & mode.bit, 0u) << mode.what;
  terminal.Display().End();
  const termios ended = terminal.Modes();
  EXPECT_NE(ended.c_lflag & ECHO, 0u);
  EXPECT_NE(ended.c_lflag & ICANON, 0u);
  EXPECT_NE(ended.c_lflag & ISIG, 0u);
}

// The modes a terminal has before any program changes them: those of a new pseudo-terminal.
termios NewTerminalModes() {
  int master = -1, slave = -1;
  termios modes{};
  EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(::tcgetattr(slave, &modes), 0);
  ::close(slave);
  ::close(master);
  return modes;
}

// At its end the display gives the terminal back as it found it: every mode, the cursor shown,
// and its own picture wiped before the terminal's own screen comes back.
TEST(TermDisplay, GivesTheTerminalBackAsItFoundItWhenItEnds) {
  PtyTerminal terminal(80, 24, "xterm");
  TermDisplay& display = terminal.Display();
  // With no window the frame alone is up, and the cursor hidden (xterm: "\x1b[?25l").
  ASSERT_TRUE(terminal.StepUntil([&] { return terminal.Output().find("\x1b[?25l") != std::string::npos; }))
      << ::testing::PrintToString(terminal.Output());
  const std::size_t before = terminal.Output().size();
  display.End();
  // xterm's own sequences: the cursor as normal, the screen cleared from its top left corner
  // (home, then erase to the end), and the alternate screen left, the clearing before the leaving.
  const std::string shown = "\x1b[?12l\x1b[?25h", cleared = "\x1b[H\x1b[J", left = "\x1b[?1049l";
  ASSERT_TRUE(terminal.OutputHas(before, left)) << "la pantalla propia del terminal no vuelve";
  const std::string after = terminal.Output().substr(before);
  EXPECT_NE(after.find(shown), std::string::npos) << "el cursor no se ve: " << ::testing::PrintToString(after);
  EXPECT_LT(after.find(cleared), after.find(left)) << "la pantalla no se borra antes de salir: "
                                                   << ::testing::PrintToString(after);
  const termios found = NewTerminalModes(), ended = terminal.Modes();
  EXPECT_EQ(ended.c_iflag, found.c_iflag);
  EXPECT_EQ(ended.c_oflag, found.c_oflag);
  EXPECT_EQ(ended.c_lflag, found.c_lflag);
  EXPECT_EQ(ended.c_cc[VMIN], found.c_cc[VMIN]);
  EXPECT_EQ(ended.c_cc[VTIME], found.c_cc[VTIME]);

  // A window that comes after the end does not take the terminal back, nor draw on it.
  const std::size_t endedAt = terminal.Output().size();
  LiveWindow window(MenuLayout(), Field::Tree, TreeRows());
  for (int i = 0; i < 5; ++i) display.Step(std::chrono::milliseconds(20));
  display.RenderPending();
  display.End();
  EXPECT_EQ(terminal.Modes().c_lflag, found.c_lflag) << "el terminal vuelve a teclas sueltas";
  EXPECT_EQ(terminal.Output().size(), endedAt) << ::testing::PrintToString(terminal.Output().substr(endedAt));
}

// Without a window the cursor is hidden; in an entry it shows where the text is typed (xterm:
// "\x1b[?25l" hides it, "\x1b[?12l\x1b[?25h" shows it as normal).
TEST(TermDisplay, TheCursorHiddenWithoutAWindowShowsInAnEntry) {
  PtyTerminal terminal(80, 24, "xterm");
  TermDisplay& display = terminal.Display();
  const std::string hidden = "\x1b[?25l", shown = "\x1b[?12l\x1b[?25h";
  ASSERT_TRUE(terminal.StepUntil([&] { return terminal.Output().find(hidden) != std::string::npos; }))
      << "sin ventana el cursor no se oculta";
  std::size_t from = terminal.Output().size();
  LiveWindow window(MenuLayout(), Field::Tree, TreeRows());  // the search entry takes the focus
  ASSERT_TRUE(terminal.StepUntil([&] { return UserEvents(window.Events()).size() == 1; })) << terminal.Screen();
  EXPECT_TRUE(terminal.OutputHas(from, shown)) << "en la entrada el cursor no se ve";
  EXPECT_THAT(display.Lines()[22], HasSubstr("Texto a buscar")) << terminal.Screen();
}

// A terminal too small for even the frame says so in what room it has, with no window too.
TEST(TermDisplay, ATerminalTooSmallForTheFrameSaysSoWithoutAWindow) {
  PtyTerminal terminal(9, 2, "xterm");
  TermDisplay& display = terminal.Display();
  const std::vector<std::string> said{"La", "terminal"};
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines() == said; })) << terminal.Screen();
}

// Two displays on two terminals: the one that ends gives back its own terminal, not the one
// opened last.
TEST(TermDisplay, EndsOnItsOwnTerminalWhenAnotherWasOpenedLater) {
  // Ended out of order, the displays leave the resize handler of the first behind: it is put back.
  struct sigaction before{};
  ASSERT_EQ(::sigaction(SIGWINCH, nullptr, &before), 0);
  {
    PtyTerminal first(80, 24, "xterm");
    PtyTerminal second(60, 20, "xterm");
    ASSERT_EQ(second.Modes().c_lflag & ECHO, 0u);
    first.Display().End();
    EXPECT_NE(first.Modes().c_lflag & ECHO, 0u) << "el primer terminal sigue sin eco";
    EXPECT_NE(first.Modes().c_lflag & ICANON, 0u);
    EXPECT_EQ(second.Modes().c_lflag & ECHO, 0u) << "el segundo terminal ya no toma teclas sueltas";
    EXPECT_EQ(second.Modes().c_lflag & ICANON, 0u);
  }
  ASSERT_EQ(::sigaction(SIGWINCH, &before, nullptr), 0);
}

// What the user types never lands on the screen by itself: a key the window ignores leaves the
// screen as it was.
TEST(TermDisplay, TypedKeysAreNotEchoedOntoTheScreen) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow window(MenuLayout(), Field::Tree, TreeRows(), {rt::Key::AltF12});
  ASSERT_TRUE(terminal.StepUntil([&] { return UserEvents(window.Events()).size() == 1; })) << terminal.Screen();
  window.Do([](rt::Window& w, auto&) { w.Select(Field::Tree, 1); });
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Reversed(8, 3); })) << terminal.Screen();
  const auto lines = display.Lines();
  terminal.Type("~~~~\x1b[24;3~");  // keys that mean nothing here, then Alt+F12, alerted
  ASSERT_TRUE(terminal.StepUntil([&] { return UserEvents(window.Events()).size() == 2; })) << terminal.Screen();
  EXPECT_EQ(display.Lines(), lines) << terminal.Screen();
}

TEST(TermDisplay, DrawsControlsWhereTheirDialogUnitsPutThem) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow window(MenuLayout(), Field::Tree, TreeRows());
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "Evaluaciones"); })) << terminal.Screen();
  const auto lines = display.Lines();
  // The window line: the window, marked active, and how many there are; the key bar at the bottom.
  EXPECT_EQ(lines[0], "*1 Ventana de prueba" + std::string(45, ' ') + "Ventana 1 de 1");
  EXPECT_EQ(lines[23], "F1 Ayuda  F2 Menu  F3 Buscar  F4 Cerrar  F6 Ventana  F10 Salir");
  // The sheet's tab at line 1 + 1 / 8, column 3 / 4.
  EXPECT_EQ(lines[1].substr(0, 8), "<Buscar>");
  // The buttons at line 1 + 30 / 8 = 4: ?Button8 from column 3 to 20, ?Button7 from 21 to 40.
  ASSERT_GE(lines[4].size(), 41u) << terminal.Screen();
  EXPECT_EQ(lines[4].substr(3, 18), "[ Contraer Todo  ]");
  EXPECT_EQ(lines[4].substr(21, 20), "[  Expandir Todo   ]");
  // The tree from line 1 + 61 / 8 = 8, column 1: a closed node hides its children.
  ASSERT_GE(lines.size(), 13u);
  EXPECT_EQ(lines[8].substr(1), "+ Evaluaciones");
  EXPECT_EQ(lines[9].substr(1), "  Reportes");
  EXPECT_EQ(lines[10].substr(1), "- Administracion");
  EXPECT_EQ(lines[11].substr(1), "    Modulo de Administracion");
  EXPECT_EQ(lines[12], "");
  // The check box at column 199 / 4 = 49.
  EXPECT_EQ(lines[3].substr(49, 3), "[ ]");
}

TEST(TermDisplay, KeysGoBackToTheWindowAsTheUserTypedThem) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow window(MenuLayout(), Field::Tree, TreeRows(), {rt::Key::AltF12});
  // Shown with nothing focused, the window's first control that takes the focus gets it.
  ASSERT_TRUE(terminal.StepUntil([&] { return UserEvents(window.Events()).size() == 1; })) << terminal.Screen();
  window.Do([](rt::Window& w, auto&) { w.Select(Field::Tree, 1); });
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Reversed(8, 3); })) << terminal.Screen();

  const auto typed = [&](const std::string& bytes, std::size_t events) {
    terminal.Type(bytes);
    return terminal.StepUntil([&] { return UserEvents(window.Events()).size() >= events; });
  };
  ASSERT_TRUE(typed("\x1bOB", 2));        // Down on the tree: the window moves past the closed node
  ASSERT_TRUE(typed("\x1bOA", 3));        // Up, back on the closed node
  ASSERT_TRUE(typed("\x1bOC", 4));        // Right on it: the window opens it
  ASSERT_TRUE(typed("\x1b" "e", 5));     // Alt+E: "&Expandir Todo"
  ASSERT_TRUE(typed("\x1b[24;3~", 6));   // Alt+F12, alerted
  ASSERT_TRUE(typed("\t", 7));           // to the secret entry
  terminal.Type("xy");
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "**"); })) << terminal.Screen();
  EXPECT_FALSE(ScreenHas(display, "xy")) << terminal.Screen();
  ASSERT_TRUE(typed("\t", 9));           // the secret confirmed as the focus leaves, then the search
  EXPECT_THAT(display.Lines()[22], HasSubstr("Texto a buscar - Buscar"));
  ASSERT_TRUE(typed("acciones\r", 10));  // the picture holds six characters
  ASSERT_TRUE(typed("\t", 11));          // to the check box
  ASSERT_TRUE(typed(" ", 12));
  ASSERT_TRUE(typed("\r\t", 13));        // Enter on a check box sends nothing; Tab moves on
  EXPECT_THAT(Described(UserEvents(window.Events())),
              ElementsAre(Event(rt::Event::Selected, Field::Find, 0),
                          Event(rt::Event::NewSelection, Field::Tree, rt::Key::Down) + " =4",
                          Event(rt::Event::NewSelection, Field::Tree, rt::Key::Up) + " =1",
                          Event(rt::Event::ExpandNode, Field::Tree, rt::Key::Right) + " =1",
                          Event(rt::Event::Accepted, Field::Expand, rt::Key::MouseLeft),
                          Event(rt::Event::AlertKey, 0, rt::Key::AltF12),
                          Event(rt::Event::Selected, Field::Secret, 0),
                          Event(rt::Event::Accepted, Field::Secret, rt::Key::Enter) + " 'xy'",
                          Event(rt::Event::Selected, Field::Find, 0),
                          Event(rt::Event::Accepted, Field::Find, rt::Key::Enter) + " 'accion'",
                          Event(rt::Event::Selected, Field::Exact, 0),
                          Event(rt::Event::Accepted, Field::Exact, rt::Key::MouseLeft) + " =1",
                          Event(rt::Event::Selected, Field::Expand, 0)))
      << terminal.Screen();
}

// Enter on an entry sends its text again, but a secret's only once it has been typed: the screen
// never holds a secret's value, and sending it again would send it empty.
TEST(TermDisplay, EnterSendsAnEntryAgainButNeverAnEmptySecret) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow window(MenuLayout(), Field::Tree, TreeRows());
  ASSERT_TRUE(terminal.StepUntil([&] { return UserEvents(window.Events()).size() == 1; })) << terminal.Screen();
  const auto typed = [&](const std::string& bytes, std::size_t events) {
    terminal.Type(bytes);
    return terminal.StepUntil([&] { return UserEvents(window.Events()).size() >= events; });
  };
  ASSERT_TRUE(typed("plan\r", 2));
  ASSERT_TRUE(typed("\r", 3));
  window.Do([](rt::Window& w, auto&) { w.Select(Field::Secret); });
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[22].empty(); })) << terminal.Screen();
  ASSERT_TRUE(typed("ab\r", 4));
  ASSERT_TRUE(typed("\r\t", 5));
  EXPECT_THAT(Described(UserEvents(window.Events())),
              ElementsAre(Event(rt::Event::Selected, Field::Find, 0),
                          Event(rt::Event::Accepted, Field::Find, rt::Key::Enter) + " 'plan'",
                          Event(rt::Event::Accepted, Field::Find, rt::Key::Enter) + " 'plan'",
                          Event(rt::Event::Accepted, Field::Secret, rt::Key::Enter) + " 'ab'",
                          Event(rt::Event::Selected, Field::Find, 0)));
}

// A click on the entry being typed in leaves the typing as it is: the text is not sent yet, and
// the cursor stays where the keys put it.
TEST(TermDisplay, AClickOnTheEntryBeingTypedInKeepsTheTyping) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow window(MenuLayout(), Field::Tree, TreeRows());
  ASSERT_TRUE(terminal.StepUntil([&] { return UserEvents(window.Events()).size() == 1; })) << terminal.Screen();
  // The search entry: line 1 + 18 / 8 = 3, from column 7 / 4 = 1; SGR mouse reports count from 1.
  terminal.Type("pl\x1bOD");  // "pl", the cursor back before the "l"
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, " pl_"); })) << terminal.Screen();
  terminal.Type("\x1b[<0;4;4M\x1b[<0;4;4m");
  terminal.Type("x\r");
  ASSERT_TRUE(terminal.StepUntil([&] { return UserEvents(window.Events()).size() >= 2; })) << terminal.Screen();
  EXPECT_THAT(Described(UserEvents(window.Events())),
              ElementsAre(Event(rt::Event::Selected, Field::Find, 0),
                          Event(rt::Event::Accepted, Field::Find, rt::Key::Enter) + " 'pxl'"))
      << terminal.Screen();
}

// Only the expander's own column opens a node: a click one column past it, on the blank before the
// row's text, is a click on the row.
TEST(TermDisplay, AClickBesideTheExpanderIsOnTheRow) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow window(MenuLayout(), Field::Tree, TreeRows());
  ASSERT_TRUE(terminal.StepUntil([&] { return UserEvents(window.Events()).size() == 1; })) << terminal.Screen();
  ASSERT_EQ(display.Lines()[8].substr(1), "+ Evaluaciones");
  terminal.Type("\x1b[<0;3;9M\x1b[<0;3;9m");  // line 8, column 2 (the expander is at column 1)
  ASSERT_TRUE(terminal.StepUntil([&] { return UserEvents(window.Events()).size() >= 2; })) << terminal.Screen();
  for (int i = 0; i < 5; ++i) display.Step(std::chrono::milliseconds(20));
  for (const auto& seen : UserEvents(window.Events())) EXPECT_NE(seen.code, rt::Event::ExpandNode);
  EXPECT_EQ(display.Lines()[8].substr(1), "+ Evaluaciones") << terminal.Screen();
}

// A check box with nothing to say beside it takes only its own three columns: a click just past
// its "[ ]" leaves it as it was.
TEST(TermDisplay, ACheckBoxWithoutALabelTakesOnlyItsBox) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow window(MenuLayout(), Field::Tree, TreeRows());
  ASSERT_TRUE(terminal.StepUntil([&] { return UserEvents(window.Events()).size() == 1; })) << terminal.Screen();
  ASSERT_EQ(display.Lines()[3].substr(49), "[ ]");  // at 199 / 4 = 49, nothing after it
  terminal.Type("\x1b[<0;53;4M\x1b[<0;53;4m");  // line 3, column 52: past the box
  terminal.Type("q");  // into the search entry, which keeps the focus: once it shows, the click was taken
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[3].substr(1, 2) == "q_"; })) << terminal.Screen();
  EXPECT_EQ(display.Lines()[3].substr(49), "[ ]");
  EXPECT_THAT(Described(UserEvents(window.Events())), ElementsAre(Event(rt::Event::Selected, Field::Find, 0)));
}

// A click on an open node's expander closes it again.
TEST(TermDisplay, AClickOnAnOpenNodesExpanderClosesIt) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow window(MenuLayout(), Field::Tree, TreeRows());
  ASSERT_TRUE(terminal.StepUntil([&] { return UserEvents(window.Events()).size() == 1; })) << terminal.Screen();
  const std::string expander = "\x1b[<0;2;9M\x1b[<0;2;9m";  // line 8, column 1
  terminal.Type(expander);
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[8].substr(1) == "- Evaluaciones"; })) << terminal.Screen();
  terminal.Type(expander);
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[8].substr(1) == "+ Evaluaciones"; })) << terminal.Screen();
  EXPECT_THAT(Described(UserEvents(window.Events())),
              ElementsAre(Event(rt::Event::Selected, Field::Find, 0),
                          Event(rt::Event::ExpandNode, Field::Tree, rt::Key::MouseLeft) + " =1",
                          Event(rt::Event::CollapseNode, Field::Tree, rt::Key::MouseLeft) + " =1"));
}

TEST(TermDisplay, MouseClicksExpandersRowsAndButtons) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow window(MenuLayout(), Field::Tree, TreeRows());
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "Evaluaciones"); })) << terminal.Screen();
  // SGR mouse reports: column and line counted from 1.
  const auto click = [&](int line, int column) {
    const std::string at = std::to_string(column + 1) + ";" + std::to_string(line + 1);
    return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
  };
  const auto events = [&](std::size_t count) {
    return terminal.StepUntil([&] { return UserEvents(window.Events()).size() >= count; });
  };
  ASSERT_TRUE(events(1)) << "esperaba el foco en el primer control";
  terminal.Type(click(8, 1));  // the expander of "Evaluaciones"
  ASSERT_TRUE(events(2)) << terminal.Screen();
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "- Evaluaciones"); })) << terminal.Screen();
  EXPECT_EQ(display.Lines()[9].substr(1), "    Plan de Accion");
  terminal.Type(click(9, 12));  // "Plan de Accion", past its expander
  ASSERT_TRUE(events(4)) << terminal.Screen();  // the focus, then the highlight
  terminal.Type(click(4, 30));  // "Expandir Todo"
  ASSERT_TRUE(events(5)) << terminal.Screen();
  EXPECT_THAT(Described(UserEvents(window.Events())),
              ElementsAre(Event(rt::Event::Selected, Field::Find, 0),
                          Event(rt::Event::ExpandNode, Field::Tree, rt::Key::MouseLeft) + " =1",
                          Event(rt::Event::Selected, Field::Tree, 0),
                          Event(rt::Event::NewSelection, Field::Tree, rt::Key::MouseLeft) + " =2",
                          Event(rt::Event::Accepted, Field::Expand, rt::Key::MouseLeft)));
  terminal.Type(click(9, 12) + click(9, 12));  // a double click chooses the row
  ASSERT_TRUE(terminal.StepUntil([&] {
    const auto seen = window.Events();
    return std::any_of(seen.begin(), seen.end(), [](const Seen& s) {
      return s.code == rt::Event::Accepted && s.key == rt::Key::MouseLeft2 && std::get_if<long>(&s.input) != nullptr &&
             std::get<long>(s.input) == 2;
    });
  })) << "esperaba la eleccion de la fila 2 con doble clic";
}

// A window larger than the terminal gets the terminal's size, and follows its resizes up to the
// size it first asked for.
TEST(TermDisplay, FitsTheWindowToTheTerminalAndFollowsItsResizes) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow window(MenuLayout(400, 362), Field::Tree, TreeRows());
  const auto sizes = [&](std::size_t count) { return terminal.StepUntil([&] { return Sizes(window).size() >= count; }); };
  ASSERT_TRUE(sizes(1)) << "esperaba el primer ajuste";
  terminal.Resize(80, 40);
  ASSERT_TRUE(sizes(2)) << "esperaba el ajuste a 80x40";
  EXPECT_EQ(display.Height(), 40);
  terminal.Resize(120, 60);
  ASSERT_TRUE(sizes(3)) << "esperaba el ajuste a 120x60";
  EXPECT_EQ(display.Columns(), 120);
  terminal.Resize(80, 24);
  ASSERT_TRUE(sizes(4)) << "esperaba el ajuste de vuelta a 80x24";
  // 80 columns are 320 units and the 21 lines between the window line and the status line 168;
  // 37 lines 296.
  EXPECT_THAT(Described(Sizes(window)),
              ElementsAre(Event(rt::Event::Sized, 0, 0) + " 320x168", Event(rt::Event::Sized, 0, 0) + " 320x296",
                          Event(rt::Event::Sized, 0, 0) + " 400x362", Event(rt::Event::Sized, 0, 0) + " 320x168"));
}

// On a terminal of three or four lines a window still gets one line between the window line and
// the status line (8 units), never none; the status line stays above the key bar, and what the
// window's place says never runs into it.
TEST(TermDisplay, AWindowOnAFewLinesGetsOneLine) {
  for (const int lines : {4, 3}) {
    PtyTerminal terminal(80, lines, "xterm-256color");
    terminal.Display().SetStatus("El menu se ha iniciado.");
    rt::WindowLayout layout{.name = "Baja", .caption = "Baja", .at = {rt::DefaultSize, rt::DefaultSize, 200, 60}};
    layout.controls = {{.no = 1, .name = "?Cerrar", .kind = rt::ControlKind::Button, .at = {8, 30, 50, 14}, .text = "Cerrar"}};
    LiveWindow window(layout);
    ASSERT_TRUE(terminal.StepUntil([&] { return !Sizes(window).empty(); })) << lines << " lineas";
    EXPECT_THAT(Described(Sizes(window)), ElementsAre(Event(rt::Event::Sized, 0, 0) + " 200x8")) << lines << " lineas";
    EXPECT_TRUE(terminal.StepUntil([&] { return terminal.Display().Lines()[lines - 2] == "El menu se ha iniciado."; }))
        << lines << " lineas\n" << terminal.Screen();
    if (lines == 4) {
      EXPECT_EQ(terminal.Display().Lines()[1].rfind("La terminal es demasiado pequena", 0), 0u) << terminal.Screen();
    }
  }
}

// A terminal that narrows and widens again while the window is busy leaves the window at the
// size of the terminal it stands in once it has caught up, not at the size in between.
TEST(TermDisplay, AResizeBackWhileTheWindowIsBusyEndsAtTheLastSize) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  rt::WindowLayout layout{.name = "Ajuste", .caption = "Ajuste", .at = {rt::DefaultSize, rt::DefaultSize, 200, 60}};
  layout.controls = {{.no = 1, .name = "?Cerrar", .kind = rt::ControlKind::Button, .at = {8, 30, 50, 14}, .text = "Cerrar"}};
  LiveWindow window(layout);
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == window.Id(); })) << terminal.Screen();
  std::promise<void> release;
  window.Do([busy = release.get_future().share()](rt::Window&, auto&) { busy.wait(); });
  terminal.Resize(30, 24);  // 120 units: the window is asked to narrow
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Columns() == 30; }));
  terminal.Resize(80, 24);  // and back, before it has narrowed
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Columns() == 80; }));
  release.set_value();
  const auto last = [&] {
    const auto sizes = Described(Sizes(window));
    return sizes.empty() ? std::string() : sizes.back();
  };
  EXPECT_TRUE(terminal.StepUntil([&] { return Sizes(window).size() >= 2 && last() == Event(rt::Event::Sized, 0, 0) + " 200x60"; }))
      << ::testing::PrintToString(Described(Sizes(window)));
}

TEST(TermDisplay, ShowsOneWindowAtATimeAndSwitchesBetweenThem) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  const auto small = [](const char* caption, const char* text) {
    rt::WindowLayout layout;
    layout.caption = caption;
    layout.at = {rt::DefaultSize, rt::DefaultSize, 200, 60};
    layout.controls = {{.no = 1, .name = "?Texto", .kind = rt::ControlKind::Text, .at = {8, 8, 150, 10}, .text = text},
                       {.no = 2, .name = "?Cerrar", .kind = rt::ControlKind::Button, .at = {8, 30, 50, 14},
                        .text = "Cerrar"}};
    return layout;
  };
  LiveWindow first(small("Primera", "texto de la primera"));
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == first.Id(); }));
  auto second = std::make_unique<LiveWindow>(small("Segunda", "texto de la segunda"));
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == second->Id(); }));
  EXPECT_THAT(display.Lines()[0], HasSubstr(" 1 Primera *2 Segunda "));
  EXPECT_THAT(display.Lines()[0], ::testing::EndsWith(" Ventana 2 de 2"));
  EXPECT_TRUE(ScreenHas(display, "texto de la segunda"));
  EXPECT_FALSE(ScreenHas(display, "texto de la primera"));
  // Its only button has the focus: Enter presses it, in the window shown and no other.
  terminal.Type("\r");
  ASSERT_TRUE(terminal.StepUntil([&] { return UserEvents(second->Events()).size() == 2; })) << terminal.Screen();
  EXPECT_THAT(Described(UserEvents(second->Events())),
              ElementsAre(Event(rt::Event::Selected, 2, 0), Event(rt::Event::Accepted, 2, rt::Key::MouseLeft)));
  EXPECT_THAT(Described(UserEvents(first.Events())), ElementsAre(Event(rt::Event::Selected, 2, 0)));
  std::vector<rt::WindowId> active{display.Active()};

  terminal.Type("\x1b[17~");  // F6
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == first.Id(); })) << terminal.Screen();
  active.push_back(display.Active());
  EXPECT_TRUE(ScreenHas(display, "texto de la primera"));

  first.Do([](rt::Window& w, auto&) { w.SetHidden(0, true); });
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == second->Id(); })) << terminal.Screen();
  active.push_back(display.Active());
  EXPECT_THAT(display.Lines()[0], ::testing::Not(HasSubstr("Primera")));

  terminal.Type("\x1bOS");  // F4 closes the window shown
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == 0; })) << terminal.Screen();
  active.push_back(display.Active());
  second.reset();

  first.Do([](rt::Window& w, auto&) { w.SetHidden(0, false); });
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Active() == first.Id(); })) << terminal.Screen();
  active.push_back(display.Active());
  EXPECT_THAT(active, ElementsAre(active[0], first.Id(), active[0], 0u, first.Id()));
  EXPECT_NE(active[0], first.Id());
}

struct BoxCase {
  const char* what;
  rt::Buttons buttons;
  rt::Buttons byDefault;
  const char* keys;
  rt::Buttons answer;
};

TEST(TermDisplay, AnswersMessageBoxesByKeyAndAccelerator) {
  const BoxCase cases[] = {
      {"Esc is Cancel", rt::Button::Yes | rt::Button::Cancel, rt::Button::Cancel, "\x1b", rt::Button::Cancel},
      {"the letter of Si", rt::Button::Yes | rt::Button::Cancel, rt::Button::Cancel, "s", rt::Button::Yes},
      {"Alt and the letter of Cancelar", rt::Button::Yes | rt::Button::Cancel, rt::Button::Yes, "\x1b" "c",
       rt::Button::Cancel},
      {"Enter takes the default", rt::Button::Yes | rt::Button::Cancel, rt::Button::Cancel, "\r", rt::Button::Cancel},
      {"Right moves off the default", rt::Button::Ok | rt::Button::Cancel, rt::Button::Ok, "\x1bOC\r", rt::Button::Cancel},
      {"Esc without Cancel is No", rt::Button::Yes | rt::Button::No, rt::Button::Yes, "\x1b", rt::Button::No},
      {"Esc on Ok alone is Ok", rt::Button::Ok, rt::Button::None, "\x1b", rt::Button::Ok},
      {"the letter of Reintentar", rt::Button::Abort | rt::Button::Retry | rt::Button::Ignore, rt::Button::Abort, "r",
       rt::Button::Retry},
  };
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  for (const auto& c : cases) {
    rt::MessageRequest request{.text = "Define Seguridad en tulva\n para el Procedimiento", .caption = "TULVA VERSION 3",
                               .icon = rt::Icon::Information, .buttons = c.buttons, .defaultButton = c.byDefault};
    AskedBox asked(display, request);
    ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "TULVA VERSION 3"); })) << c.what;
    EXPECT_TRUE(ScreenHas(display, " para el Procedimiento")) << c.what;
    if (c.buttons == (rt::Button::Yes | rt::Button::Cancel)) {
      EXPECT_TRUE(ScreenHas(display, "[ Si ]  [ Cancelar ]")) << terminal.Screen();
    }
    terminal.Type(c.keys);
    ASSERT_TRUE(terminal.StepUntil([&] { return asked.Returned(); })) << c.what;
    EXPECT_EQ(asked.Answer(), c.answer) << c.what;
    ASSERT_TRUE(terminal.StepUntil([&] { return !ScreenHas(display, "TULVA VERSION 3"); })) << c.what;
  }
  // Released: the asking thread hears that nobody can answer.
  AskedBox asked(display, {.text = "sin respuesta", .caption = "Aviso"});
  ASSERT_TRUE(terminal.StepUntil([&] { return display.OpenBoxes() == 1; }));
  display.ReleaseWaiting();
  ASSERT_TRUE(asked.Returns("the box released by ReleaseWaiting"));
  EXPECT_THROW(asked.Answer(), rt::NoAnswer);
}

// A box asked on the display's own thread keeps the display running until it is answered.
TEST(TermDisplay, AnswersABoxAskedOnItsOwnThread) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  std::thread user([&] {
    EXPECT_TRUE(testsupport::Eventually([&] { return display.OpenBoxes() != 0; }, "the box on the display's thread",
                                        std::chrono::seconds(5)));
    terminal.Type("n");
  });
  std::optional<rt::Buttons> answer;
  {
    // Ask blocks the test's own thread: released after the bound, it throws.
    const testsupport::Watchdog watch("the answer to a box asked on the display's thread", std::chrono::seconds(5),
                                      [&] { display.ReleaseWaiting(); });
    try {
      answer = display.Ask({.text = "Seguir?", .caption = "Pregunta", .buttons = rt::Button::Yes | rt::Button::No});
    } catch (const rt::NoAnswer&) {
    }
    EXPECT_FALSE(watch.Fired()) << "waited 5000 ms for the answer to a box asked on the display's thread";
  }
  user.join();
  EXPECT_EQ(answer, rt::Button::No);
}

// The wheel scrolls a list's rows without moving its highlight: nothing goes to the window.
TEST(TermDisplay, WheelScrollsAListWithoutTellingTheWindow) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  std::vector<rt::ListRow> rows;
  for (int i = 1; i <= 30; ++i) rows.push_back({.text = "Fila " + std::to_string(i)});
  rt::WindowLayout layout;
  layout.caption = "Filas";
  layout.at = {rt::DefaultSize, rt::DefaultSize, 200, 100};
  layout.controls = {{.no = 1, .name = "?List1", .kind = rt::ControlKind::List, .at = {0, 0, 120, 40}}};
  LiveWindow window(layout, 1, rows);
  ASSERT_TRUE(terminal.StepUntil([&] { return UserEvents(window.Events()).size() == 1; })) << terminal.Screen();
  // Rows beyond those that show: "^" and "v" in the list's last column (30 columns: 120 units).
  const std::string blank(23, ' ');
  ASSERT_EQ(display.Lines()[1], "Fila 1");
  ASSERT_EQ(display.Lines()[5], "Fila 5" + blank + "v");
  terminal.Type("\x1b[<65;3;3M");  // the wheel down over the list
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[1] == "Fila 4" + blank + "^"; })) << terminal.Screen();
  EXPECT_EQ(display.Lines()[5], "Fila 8" + blank + "v");  // five lines: 40 units
  EXPECT_EQ(display.Lines()[6], "");
  terminal.Type("\x1b[<64;3;3M\x1b[<64;3;3M");  // up twice: back to the top, and no further
  ASSERT_TRUE(terminal.StepUntil([&] { return display.Lines()[1] == "Fila 1"; })) << terminal.Screen();
  EXPECT_THAT(Described(UserEvents(window.Events())), ElementsAre(Event(rt::Event::Selected, 1, 0)));
}

// A terminal that hangs up ends the run; the boxes waiting hear that nobody can answer them, and
// so do those asked later.
TEST(TermDisplay, AHangUpEndsTheRunAndReleasesTheBoxes) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  int quits = 0;
  display.SetHooks({.quit = [&quits] { ++quits; }});
  AskedBox asked(display, {.text = "Seguir?", .caption = "Pregunta"});
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "Pregunta"); })) << terminal.Screen();
  terminal.HangUp();
  ASSERT_TRUE(terminal.StepUntil([&] { return quits == 1; })) << "esperaba el fin de la sesion al colgar";
  ASSERT_TRUE(asked.Returns("the box released by the hang-up"));
  EXPECT_THROW(asked.Answer(), rt::NoAnswer);
  EXPECT_THROW(display.Ask({.text = "otra", .caption = "Otra"}), rt::NoAnswer);
  display.Step(std::chrono::milliseconds(0));
  EXPECT_EQ(quits, 1);
}

// Once the run is ending nobody reads the keys: a box gets no answer at once, on any thread.
TEST(TermDisplay, StopsAnsweringWhenTheRunEnds) {
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  AskedBox asked(display, {.text = "Seguir?", .caption = "Pregunta"});
  ASSERT_TRUE(terminal.StepUntil([&] { return display.OpenBoxes() == 1; }));
  display.StopAnswering();
  ASSERT_TRUE(asked.Returns("the box released as the run ends"));
  EXPECT_THROW(asked.Answer(), rt::NoAnswer);
  AskedBox later(display, {.text = "despues", .caption = "Despues"});
  ASSERT_TRUE(later.Returns("the refusal of a box asked once the run ends"));
  EXPECT_THROW(later.Answer(), rt::NoAnswer);
  EXPECT_EQ(display.OpenBoxes(), 0u);
}

struct ColourCase {
  const char* type;
  const char* noColour;             // NO_COLOR, or nothing
  std::pair<int, int> highlighted;  // the colours of the highlighted row
  bool reversed;                    // drawn in reverse video
  std::pair<int, int> plain;        // a row whose colours come out the same on the terminal
};

// 256 colours: each row's own colours, the nearest of the palette; 8: the basic colours, the
// highlighted row reversed, and a row whose text and background would be the same colour in the
// terminal's; none, or NO_COLOR given: reverse video alone.
TEST(TermDisplay, RowColoursOnTheTerminalsColours) {
  const ColourCase cases[] = {
      {"xterm-256color", nullptr, {231, 18}, false, {251, 231}},
      {"xterm", nullptr, {4, 7}, true, {-1, -1}},
      {"vt100", nullptr, {-1, -1}, true, {-1, -1}},
      {"xterm-256color", "1", {-1, -1}, true, {-1, -1}},
      {"xterm-256color", "", {231, 18}, false, {251, 231}},
  };
  const std::vector<rt::ListRow> rows = {
      {.text = "Primera", .normalFg = rt::Rgb(0, 0, 128), .normalBg = rt::Rgb(255, 255, 255),
       .selectedFg = rt::Rgb(255, 255, 255), .selectedBg = rt::Rgb(0, 0, 128)},
      {.text = "Segunda", .normalFg = rt::Rgb(200, 200, 200), .normalBg = rt::Rgb(255, 255, 255)},
  };
  rt::WindowLayout layout;
  layout.caption = "Colores";
  layout.at = {rt::DefaultSize, rt::DefaultSize, 200, 100};
  layout.controls = {{.no = 1, .name = "?List1", .kind = rt::ControlKind::List, .at = {0, 0, 120, 40}}};
  for (const auto& c : cases) {
    if (c.noColour != nullptr) {
      ::setenv("NO_COLOR", c.noColour, 1);
    } else {
      ::unsetenv("NO_COLOR");
    }
    PtyTerminal terminal(80, 24, c.type);
    ::unsetenv("NO_COLOR");
    TermDisplay& display = terminal.Display();
    LiveWindow window(layout, 1, rows);
    window.Do([](rt::Window& w, auto&) { w.Select(1, 1); });
    ASSERT_TRUE(terminal.StepUntil([&] {
      return ScreenHas(display, "Segunda") && display.Reversed(1, 0) == c.reversed &&
             display.ColoursAt(1, 0) == c.highlighted;
    })) << c.type << ": la fila resaltada no tiene los colores esperados\n" << terminal.Screen();
    EXPECT_EQ(display.ColoursAt(1, 0), c.highlighted) << c.type;
    EXPECT_EQ(display.Reversed(1, 0), c.reversed) << c.type;
    EXPECT_EQ(display.ColoursAt(2, 0), c.plain) << c.type;
    EXPECT_FALSE(display.Reversed(2, 0)) << c.type;
  }
}

// A draw sends only the cells that changed since the last one: each screen after a change reads
// exactly as a screen drawn afresh would, with nothing left of the one before it, wide
// characters whole and within their list, and the highlight only where it is now.
TEST(TermDisplay, EachDrawLeavesNothingOfTheScreenBefore) {
  const char* const saved = std::setlocale(LC_CTYPE, nullptr);
  const std::string kept = saved != nullptr ? saved : "C";
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  struct Stage {
    const char* what;
    std::vector<rt::ListRow> rows;
    long highlighted;
    std::vector<std::string> lines;  // the list's lines 1 to 4, blanks at the end trimmed
  };
  const std::vector<Stage> stages = {
      {"al principio", {{.text = "Evaluacion de desempeno anual"}, {.text = "\u65e5\u672c\u8a9e"}, {.text = "Tercera"}}, 1,
       {"Evaluacion de desempeno anual", "\u65e5\u672c\u8a9e", "Tercera", ""}},
      {"textos mas cortos, otro ancho", {{.text = "Corta"}, {.text = "x\u65e5\u672c"}}, 2, {"Corta", "x\u65e5\u672c", "", ""}},
      {"de vuelta", {{.text = "Evaluacion de desempeno anual"}, {.text = "\u65e5\u672c\u8a9e"}, {.text = "Tercera"}}, 3,
       {"Evaluacion de desempeno anual", "\u65e5\u672c\u8a9e", "Tercera", ""}},
  };
  rt::WindowLayout layout;
  layout.caption = "Redibujo";
  layout.at = {rt::DefaultSize, rt::DefaultSize, 200, 100};
  layout.controls = {{.no = 1, .name = "?List1", .kind = rt::ControlKind::List, .at = {0, 0, 160, 40}}};
  {
    PtyTerminal terminal(80, 24, "xterm-256color");
    TermDisplay& display = terminal.Display();
    LiveWindow window(layout, 1, stages.front().rows);
    for (const auto& stage : stages) {
      window.Do([&stage](rt::Window& w, std::vector<rt::ListRow>& rows) {
        rows = stage.rows;
        w.Select(1, stage.highlighted);
      });
      const auto listLines = [&] {
        const auto lines = display.Lines();
        return std::vector<std::string>(lines.begin() + 1, lines.begin() + 5);
      };
      const int highlighted = static_cast<int>(stage.highlighted);
      ASSERT_TRUE(terminal.StepUntil([&] { return listLines() == stage.lines && display.Reversed(highlighted, 0); }))
          << stage.what << ": la lista no muestra sus filas de ahora\n" << terminal.Screen();
      for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(display.Reversed(row, 0), row == stage.highlighted) << stage.what << ", fila " << row;
        // The highlight covers the list's whole width and no more.
        EXPECT_EQ(display.Reversed(row, 39), row == stage.highlighted) << stage.what << ", fila " << row;
        EXPECT_FALSE(display.Reversed(row, 40)) << stage.what << ", fila " << row;
      }
      EXPECT_EQ(display.Lines()[0].substr(0, 11), "*1 Redibujo") << stage.what;
      EXPECT_EQ(display.Lines()[23], "F1 Ayuda  F2 Menu  F3 Buscar  F4 Cerrar  F6 Ventana  F10 Salir") << stage.what;
    }
  }
  std::setlocale(LC_CTYPE, kept.c_str());
}

// What a control would draw past the terminal's right edge is cut there: none of it reaches the
// next line, whatever was drawn there before it.
TEST(TermDisplay, NothingDrawnPastTheRightEdgeReachesTheNextLine) {
  rt::WindowLayout layout;
  layout.caption = "Borde";
  layout.at = {rt::DefaultSize, rt::DefaultSize, 320, 100};
  layout.controls = {
      {.no = 1, .name = "?Prompt1", .kind = rt::ControlKind::Prompt, .at = {0, 8, rt::DefaultSize, rt::DefaultSize},
       .text = "Linea de abajo del boton"},
      {.no = 2, .name = "?Prompt2", .kind = rt::ControlKind::Prompt, .at = {0, 24, rt::DefaultSize, rt::DefaultSize},
       .text = "Linea de abajo del texto"},
      {.no = 3, .name = "?Button1", .kind = rt::ControlKind::Button, .at = {300, 0, rt::DefaultSize, rt::DefaultSize},
       .text = "Aceptar todo"},
      {.no = 4, .name = "?Prompt3", .kind = rt::ControlKind::Prompt, .at = {300, 16, rt::DefaultSize, rt::DefaultSize},
       .text = "Un texto que pasa el borde"},
  };
  PtyTerminal terminal(80, 24, "xterm-256color");
  TermDisplay& display = terminal.Display();
  LiveWindow window(layout);
  ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "Linea de abajo del texto"); })) << terminal.Screen();
  const auto lines = display.Lines();
  // The button (the focus on it) and the text, both from column 75, cut at column 80.
  EXPECT_EQ(lines[1].substr(75), "> Ace");  // the focus marks it
  EXPECT_EQ(lines[2], "Linea de abajo del boton");
  EXPECT_EQ(lines[3].substr(75), "Un te");
  EXPECT_EQ(lines[4], "Linea de abajo del texto");
}

// A character drawn over one half of a wide one leaves no half behind: the other half becomes a
// blank, and the wide characters left whole keep their two columns.
TEST(TermDisplay, ACharacterOverHalfAWideOneBlanksItsOtherHalf) {
  const char* const saved = std::setlocale(LC_CTYPE, nullptr);
  const std::string kept = saved != nullptr ? saved : "C";
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  rt::WindowLayout layout;
  layout.caption = "Anchos";
  layout.at = {rt::DefaultSize, rt::DefaultSize, 200, 100};
  // Drawn in this order on one line: three wide characters from column 0, then "x" at column 1
  // (the right half of the first) and "y" at column 2 (the left half of the second).
  layout.controls = {
      {.no = 1, .name = "?Prompt1", .kind = rt::ControlKind::Prompt, .at = {0, 0, rt::DefaultSize, rt::DefaultSize},
       .text = "\u65e5\u672c\u8a9e"},
      {.no = 2, .name = "?Prompt2", .kind = rt::ControlKind::Prompt, .at = {4, 0, rt::DefaultSize, rt::DefaultSize},
       .text = "x"},
      {.no = 3, .name = "?Prompt3", .kind = rt::ControlKind::Prompt, .at = {8, 0, rt::DefaultSize, rt::DefaultSize},
       .text = "y"},
      {.no = 4, .name = "?Prompt4", .kind = rt::ControlKind::Prompt, .at = {0, 8, rt::DefaultSize, rt::DefaultSize},
       .text = "\u65e5\u672c\u8a9e|"},
      // A button filled over the right half of the first, the whole second and third.
      {.no = 5, .name = "?Prompt5", .kind = rt::ControlKind::Prompt, .at = {0, 16, rt::DefaultSize, rt::DefaultSize},
       .text = "\u65e5\u672c\u8a9e"},
      {.no = 6, .name = "?Button1", .kind = rt::ControlKind::Button, .at = {4, 16, rt::DefaultSize, rt::DefaultSize},
       .text = "b"},
  };
  {
    PtyTerminal terminal(80, 24, "xterm-256color");
    TermDisplay& display = terminal.Display();
    LiveWindow window(layout);
    ASSERT_TRUE(terminal.StepUntil([&] { return ScreenHas(display, "|"); })) << terminal.Screen();
    const auto lines = display.Lines();
    EXPECT_EQ(lines[1], " xy \u8a9e");
    // A text of wide characters in a place of its own width: all of it, in six columns, then "|".
    EXPECT_EQ(lines[2], "\u65e5\u672c\u8a9e|");
    EXPECT_EQ(lines[3], " > b <");  // the focus on the button
  }
  std::setlocale(LC_CTYPE, kept.c_str());
}

}  // namespace
}  // namespace termdisplay::testing
