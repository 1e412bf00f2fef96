// Windows as a keyboard user meets them: Esc, Enter and Alt+letter in every window, a sheet
// without tab texts, a window taller than the screen.
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>

#include "display_fixture.h"
#include "qtdisplay/dialog_units.h"

namespace qtdisplay::testing {
namespace {

using namespace std::chrono_literals;

enum Option : rt::FieldNo { Description = 1, Parameter, CloseButton };

// An option window: two lines of text and one button, "Cerrar", without an accelerator of its own.
rt::WindowLayout OptionLayout() {
  rt::WindowLayout layout{.name = "VentanaProcedimiento", .caption = "DUNF:BRWHEPA", .at = {rt::DefaultSize, rt::DefaultSize, 240, 60}};
  layout.controls = {
      {.no = Description, .name = "?Descripcion", .kind = rt::ControlKind::Text, .at = {8, 8, 224, 10}, .text = "Planes de Accion"},
      {.no = Parameter, .name = "?Parametro1", .kind = rt::ControlKind::Text, .at = {8, 20, 224, 10}, .text = "Sin parametros"},
      {.no = CloseButton, .name = "?Cerrar", .kind = rt::ControlKind::Button, .at = {182, 36, 50, 14}, .text = "Cerrar"},
  };
  return layout;
}

QWidget* Activated(QWidget* top) {
  top->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(top)) << "la ventana no se activa";
  return top;
}

bool IsAccepted(const Seen& seen, rt::FieldNo field) { return seen.code == rt::Event::Accepted && seen.field == field; }

struct KeyCase {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  rt::EventCode code;   // what the window's thread hears
  rt::FieldNo field;
};

class WindowKeys : public DisplayTest, public ::testing::WithParamInterface<KeyCase> {};

// Esc asks the window to close, as its close box does; Enter presses its only button; Alt+C
// presses "Cerrar", to which the display gives the accelerator its text lacks.
TEST_P(WindowKeys, ReachTheWindowsThread) {
  const KeyCase& c = GetParam();
  LiveWindow& window = Open(OptionLayout());
  QWidget* top = Activated(display_->WindowWidget(window.Id()));
  QTest::keyClick(top, c.key, c.modifiers);
  const auto seen = window.WaitForEvent([&](const Seen& s) { return s.code == c.code && s.field == c.field; }, 3s);
  EXPECT_TRUE(seen.has_value()) << "sin el suceso " << c.code << " del campo " << c.field;
  // The key did that and nothing else.
  for (const auto& s : window.Events()) {
    if (s.code != rt::Event::Accepted && s.code != rt::Event::CloseWindow && s.code != rt::Event::AlertKey) continue;
    EXPECT_TRUE(s.code == c.code && s.field == c.field) << "suceso de mas: " << s.code << " del campo " << s.field;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WindowKeys,
    ::testing::Values(KeyCase{"EscCloses", Qt::Key_Escape, Qt::NoModifier, rt::Event::CloseWindow, 0},
                      KeyCase{"EnterPressesTheOnlyButton", Qt::Key_Return, Qt::NoModifier, rt::Event::Accepted, CloseButton},
                      KeyCase{"KeypadEnterPressesTheOnlyButton", Qt::Key_Enter, Qt::KeypadModifier, rt::Event::Accepted,
                              CloseButton},
                      KeyCase{"AltCPressesCerrar", Qt::Key_C, Qt::AltModifier, rt::Event::Accepted, CloseButton}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayTest, AnAlertedEscIsTheWindowsKeyNotItsClose) {
  LiveWindow& window = Open(OptionLayout(), 0, {}, {rt::Key::Esc});
  QWidget* top = Activated(display_->WindowWidget(window.Id()));
  QTest::keyClick(top, Qt::Key_Escape);
  EXPECT_TRUE(window.WaitForEvent([](const Seen& s) { return s.code == rt::Event::AlertKey && s.key == rt::Key::Esc; }, 3s))
      << "Esc no llega como tecla de la ventana";
  for (const auto& s : window.Events()) EXPECT_NE(s.code, rt::Event::CloseWindow);
}

// A key alerted while the window is up joins those alerted before: each reaches the window once,
// the earlier one still its own shortcut and not one of two.
TEST_F(DisplayTest, AKeyAlertedLaterJoinsTheKeysAlertedBefore) {
  LiveWindow& window = Open(OptionLayout(), 0, {}, {rt::Key::AltF11});
  QWidget* top = Activated(display_->WindowWidget(window.Id()));
  const auto shortcuts = [&](const QKeySequence& keys) {
    const auto all = top->findChildren<QShortcut*>();
    return std::count_if(all.begin(), all.end(), [&](QShortcut* s) { return s->key() == keys; });
  };
  const QKeySequence altF11(Qt::ALT | Qt::Key_F11), altF12(Qt::ALT | Qt::Key_F12);
  window.Do([](rt::Window& w, auto&) { w.Alert(rt::Key::AltF12); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return shortcuts(altF12) == 1; }, 3000)) << "la tecla nueva no se atiende";
  EXPECT_EQ(shortcuts(altF11), 1);
  QTest::keyClick(top, Qt::Key_F11, Qt::AltModifier);
  QTest::keyClick(top, Qt::Key_F12, Qt::AltModifier);
  ASSERT_TRUE(window.WaitForEvent([](const Seen& s) { return s.code == rt::Event::AlertKey && s.key == rt::Key::AltF12; }, 3s))
      << "Alt+F12 no llega";
  std::vector<rt::KeyCode> alerted;
  for (const auto& s : window.Events()) {
    if (s.code == rt::Event::AlertKey) alerted.push_back(s.key);
  }
  EXPECT_EQ(alerted, (std::vector<rt::KeyCode>{rt::Key::AltF11, rt::Key::AltF12}));
}

// The status line is there for the controls' messages: a window whose controls have none has no
// status line, one with a message has it.
TEST_F(DisplayTest, AWindowHasAStatusLineOnlyWhenAControlHasAMessage) {
  for (const bool messages : {false, true}) {
    SCOPED_TRACE(messages ? "con mensajes" : "sin mensajes");
    LiveWindow& window = messages ? Open(TestLayout(), Tree, TreeRows()) : Open(OptionLayout());
    QWidget* top = display_->WindowWidget(window.Id());
    auto* status = top->findChild<QStatusBar*>();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->isVisibleTo(top), messages);
    windows_.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return display_->Windows().empty(); }, 5000)) << "la ventana no se cierra";
  }
}

// A text with a background of its own fills it; one without shows the window's through it.
TEST_F(DisplayTest, ATextFillsABackgroundOnlyOfItsOwn) {
  rt::WindowLayout layout = OptionLayout();
  layout.controls[0].background = rt::Rgb(0x12, 0x34, 0x56);
  LiveWindow& window = Open(layout);
  QWidget* own = ControlOf(window, Description);
  QWidget* none = ControlOf(window, Parameter);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(own->autoFillBackground());
  EXPECT_EQ(own->palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
  EXPECT_FALSE(none->autoFillBackground());
}

// With several buttons and none of them focused, Enter has no button to press; the focused one it presses.
TEST_F(DisplayTest, EnterPressesTheFocusedButtonWhenThereAreSeveral) {
  LiveWindow& window = Open(TestLayout(), Tree, TreeRows());
  QWidget* top = Activated(display_->WindowWidget(window.Id()));
  auto* find = ControlOf(window, Find);
  find->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return find->hasFocus(); }, 3000)) << "la entrada no toma el foco";
  QTest::keyClick(find, Qt::Key_Return);
  auto* close = ControlOf(window, Close);
  close->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return close->hasFocus(); }, 3000)) << "el boton no toma el foco";
  QTest::keyClick(close, Qt::Key_Return);
  ASSERT_TRUE(window.WaitForEvent([](const Seen& s) { return IsAccepted(s, Close); }, 3s)) << "Enter no pulsa el boton";
  for (const auto& s : window.Events()) EXPECT_FALSE(IsAccepted(s, Expand)) << "Enter pulso \"Expandir Todo\"";
  (void)top;
}

// A window of several buttons: Enter presses the focused one; with the focus elsewhere, the one
// button left that can be pressed (the others disabled or hidden); with several left, none.
enum Several : rt::FieldNo { Text = 1, Accept, Cancel, Help };

rt::WindowLayout SeveralButtons() {
  rt::WindowLayout layout{.name = "Varios", .caption = "Varios", .at = {rt::DefaultSize, rt::DefaultSize, 240, 60}};
  layout.controls = {
      {.no = Text, .name = "?Texto", .kind = rt::ControlKind::Entry, .at = {8, 8, 100, 10}, .picture = "@s20"},
      {.no = Accept, .name = "?Aceptar", .kind = rt::ControlKind::Button, .at = {8, 36, 50, 14}, .text = "Aceptar"},
      {.no = Cancel, .name = "?Cancelar", .kind = rt::ControlKind::Button, .at = {62, 36, 50, 14}, .text = "Cancelar"},
      {.no = Help, .name = "?Ayuda", .kind = rt::ControlKind::Button, .at = {116, 36, 50, 14}, .text = "Ayuda"},
  };
  return layout;
}

struct EnterCase {
  const char* name;
  std::vector<rt::FieldNo> disabled;
  std::vector<rt::FieldNo> hidden;
  rt::FieldNo focused;  // the control that has the focus when Enter comes
  rt::FieldNo pressed;  // 0: none
};

class EnterAmongSeveral : public DisplayTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterAmongSeveral, PressesTheFocusedOrTheOnlyOneLeft) {
  const EnterCase& c = GetParam();
  LiveWindow& window = Open(SeveralButtons());
  window.Do([&c](rt::Window& w, auto&) {
    for (rt::FieldNo field : c.disabled) w.SetDisabled(field, true);
    for (rt::FieldNo field : c.hidden) w.SetHidden(field, true);
  });
  for (rt::FieldNo field : c.disabled) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ControlOf(window, field)->isEnabled(); }, 3000)) << field;
  }
  QWidget* top = Activated(display_->WindowWidget(window.Id()));
  for (rt::FieldNo field : c.hidden) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ControlOf(window, field)->isVisibleTo(top); }, 3000)) << field;
  }
  QWidget* focused = ControlOf(window, c.focused);
  focused->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return focused->hasFocus(); }, 3000)) << "el control no toma el foco";
  QTest::keyClick(focused, Qt::Key_Return);
  // A click on a button that is left, after Enter: once it is heard, so is whatever Enter pressed.
  const rt::FieldNo marker = c.pressed == Accept || std::count(c.hidden.begin(), c.hidden.end(), Accept) != 0 ||
                                     std::count(c.disabled.begin(), c.disabled.end(), Accept) != 0
                                 ? 0
                                 : Accept;
  if (marker != 0) QTest::mouseClick(ControlOf(window, marker), Qt::LeftButton);
  const rt::FieldNo last = marker != 0 ? marker : c.pressed;
  ASSERT_TRUE(window.WaitForEvent([&](const Seen& s) { return IsAccepted(s, last); }, 3s)) << "sin el boton " << last;
  std::vector<rt::FieldNo> pressed;
  for (const auto& s : window.Events()) {
    if (s.code == rt::Event::Accepted && s.field != Text) pressed.push_back(s.field);
  }
  std::vector<rt::FieldNo> expected;
  if (c.pressed != 0) expected.push_back(c.pressed);
  if (marker != 0) expected.push_back(marker);
  EXPECT_EQ(pressed, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, EnterAmongSeveral,
    ::testing::Values(EnterCase{"SeveralLeftNoneFocused", {}, {}, Text, 0},
                      EnterCase{"TheMiddleOneFocused", {}, {}, Cancel, Cancel},
                      EnterCase{"TheLastOneFocused", {}, {}, Help, Help},
                      EnterCase{"OneLeftEnabled", {Accept, Help}, {}, Text, Cancel},
                      EnterCase{"OneLeftShown", {}, {Accept, Cancel}, Text, Help},
                      EnterCase{"OneDisabledOneHiddenOneLeft", {Help}, {Cancel}, Text, Accept},
                      EnterCase{"TwoLeftOfThree", {Cancel}, {}, Text, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Each button without an accelerator gets the first letter of its text that no other text, and no
// alerted Alt key, has taken; a text with its own "&" keeps it.
TEST_F(DisplayTest, ButtonsWithoutAcceleratorGetTheFirstFreeLetter) {
  rt::WindowLayout layout{.name = "Botones", .caption = "Botones", .at = {rt::DefaultSize, rt::DefaultSize, 200, 120}};
  const char* texts[] = {"Cerrar", "&Expandir Todo", "Copiar", "Contraer Todo", "Eliminar", "", "!!"};
  rt::FieldNo no = 1;
  for (const char* text : texts) {
    layout.controls.push_back({.no = no, .name = "?B" + std::to_string(no), .kind = rt::ControlKind::Button,
                               .at = {4, 4 + 15 * (no - 1), 80, 14}, .text = text});
    ++no;
  }
  LiveWindow& window = Open(layout, 0, {}, {rt::Key::Alt | 'O'});
  const char* expected[] = {"&Cerrar", "&Expandir Todo", "Co&piar", "Co&ntraer Todo", "E&liminar", "", "!!"};
  for (rt::FieldNo field = 1; field < no; ++field) {
    EXPECT_EQ(ControlOf<QPushButton>(window, field)->text().toStdString(), expected[field - 1]) << field;
  }
  QWidget* top = Activated(display_->WindowWidget(window.Id()));
  QTest::keyClick(top, Qt::Key_N, Qt::AltModifier);
  EXPECT_TRUE(window.WaitForEvent([](const Seen& s) { return IsAccepted(s, 4); }, 3s)) << "Alt+N no pulsa \"Contraer Todo\"";
}

// The letters taken before any is given: each text's own accelerator (the letter after a single
// "&", never after "&&"; one before the last letter too), an alerted Alt+digit; only buttons get
// one, and a button with an "&" of its own gets no second one.
TEST_F(DisplayTest, TheLettersTakenAreTheTextsOwnAndTheAlertedKeys) {
  rt::WindowLayout layout{.name = "Letras", .caption = "Letras", .at = {rt::DefaultSize, rt::DefaultSize, 200, 190}};
  layout.controls.push_back({.no = 1, .name = "?Nota", .kind = rt::ControlKind::Text, .at = {4, 4, 80, 10}, .text = "Copiar todo"});
  const char* texts[] = {"Copiar", "&D&&I", "Dar", "Tinta&&Impresora", "Imprimir", "Sali&r", "Reabrir", "&Expandir",
                         "Xilografia", "1er Plan"};
  rt::FieldNo no = 2;
  for (const char* text : texts) {
    layout.controls.push_back({.no = no, .name = "?B" + std::to_string(no), .kind = rt::ControlKind::Button,
                               .at = {4, 4 + 15 * (no - 1), 80, 14}, .text = text});
    ++no;
  }
  LiveWindow& window = Open(layout, 0, {}, {rt::Key::Alt | '1'});
  const char* expected[] = {"&Copiar", "&D&&I", "D&ar", "Tinta&&Impresora", "&Imprimir", "Sali&r", "Rea&brir", "&Expandir",
                            "&Xilografia", "1er &Plan"};
  std::vector<std::string> shown;
  for (rt::FieldNo field = 2; field < no; ++field) shown.push_back(ControlOf<QPushButton>(window, field)->text().toStdString());
  EXPECT_EQ(shown, std::vector<std::string>(std::begin(expected), std::end(expected)));
  QWidget* top = Activated(display_->WindowWidget(window.Id()));
  QTest::keyClick(top, Qt::Key_B, Qt::AltModifier);
  EXPECT_TRUE(window.WaitForEvent([](const Seen& s) { return IsAccepted(s, 8); }, 3s)) << "Alt+B no pulsa \"Reabrir\"";
}

// The sheet's one tab has no text: nothing to choose, so Tab passes it by.
TEST_F(DisplayTest, ASheetWithoutTabTextsTakesNoTabStop) {
  LiveWindow& window = Open(TestLayout(), Tree, TreeRows());
  auto* sheet = ControlOf<QTabWidget>(window, Sheet);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(sheet->tabBar()->focusPolicy(), Qt::NoFocus);
  QWidget* top = Activated(display_->WindowWidget(window.Id()));
  ControlOf(window, Expand)->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ControlOf(window, Expand)->hasFocus(); }, 3000));
  std::vector<QWidget*> stops;
  for (int i = 0; i < 12; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    stops.push_back(QApplication::focusWidget());
  }
  for (QWidget* stop : stops) {
    EXPECT_NE(stop, sheet);
    EXPECT_NE(stop, sheet->tabBar());
  }
  // The walk reaches the controls around it.
  EXPECT_NE(std::find(stops.begin(), stops.end(), ControlOf(window, Find)), stops.end());
  EXPECT_NE(std::find(stops.begin(), stops.end(), ControlOf(window, Close)), stops.end());
  (void)top;
}

TEST_F(DisplayTest, ASheetWithNamedTabsKeepsItsTabStop) {
  rt::WindowLayout layout = TestLayout();
  for (auto& control : layout.controls) {
    if (control.no == Tab) control.text = "General";
  }
  LiveWindow& window = Open(layout, Tree, TreeRows());
  auto* sheet = ControlOf<QTabWidget>(window, Sheet);
  EXPECT_NE(sheet->tabBar()->focusPolicy(), Qt::NoFocus);
}

// Taller than the screen: the window fits it, and its thread hears the size it got, so that its
// own resize rule places the controls.
TEST_F(DisplayTest, AWindowTallerThanTheScreenFitsIt) {
  rt::WindowLayout layout = TestLayout();
  layout.at.height = 2000;
  LiveWindow& window = Open(layout, Tree, TreeRows());
  QWidget* top = display_->WindowWidget(window.Id());
  const QRect available = top->screen()->availableGeometry();
  const DialogBase base = BaseOf(top->font());
  ASSERT_LT(available.height(), 2000 * base.y / 8) << "la pantalla de prueba es demasiado alta";
  const auto sized = window.WaitForEvent([](const Seen& s) { return s.code == rt::Event::Sized; }, 3s);
  ASSERT_TRUE(sized.has_value()) << "la ventana no recibe su nuevo tamano";
  const auto size = std::get<rt::Size>(sized->input);
  EXPECT_EQ(size.width, 222);
  EXPECT_LE(size.height * base.y / 8, available.height());
  EXPECT_GT(size.height * base.y / 8, available.height() - 4 * base.y);
  EXPECT_TRUE(QTest::qWaitFor([&] { return top->height() <= available.height(); }, 3000)) << top->height();
  EXPECT_TRUE(available.contains(top->frameGeometry()))
      << "la ventana se sale de la pantalla: " << top->frameGeometry().y() << "+" << top->frameGeometry().height() << " en "
      << available.y() << "+" << available.height() << " alto " << top->height() << " unidades " << size.height << " base " << base.y;
}

TEST_F(DisplayTest, AWindowThatFitsHearsNoNewSize) {
  LiveWindow& window = Open(TestLayout(), Tree, TreeRows());
  // A change run after whatever the display sent at first: once it is on the screen, so is that.
  const auto shown = display_->ShownVersion(window.Id());
  window.Do([](rt::Window& w, std::vector<rt::ListRow>&) { w.SetText(Close, "Salir"); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return display_->ShownVersion(window.Id()) > shown; }, 3000)) << "sin nueva imagen";
  for (const auto& s : window.Events()) EXPECT_NE(s.code, rt::Event::Sized);
}

}  // namespace
}  // namespace qtdisplay::testing
