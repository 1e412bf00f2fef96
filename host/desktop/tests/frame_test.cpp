/*
 * Drives the real Frame window through Qt's test events, with the session behind it replaced by
 * callbacks that read and count in a Fixture. Happenings go in through Apply, and what comes out
 * is read from the listed rows, the status line, the buttons and the exit code. The status and the
 * button depend on what came before, so several tests run a sequence on one frame and the order of
 * their steps matters. Closing with procedures open raises a modal question that holds up close(),
 * so an Answerer has to be ticking before close() is called. The last tests cover layout,
 * accessible names and the placing of the frame beside the menu.
 */
#include "frame.h"

#include <string>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using host::Happening;
using host::Procedure;
using host::desktop::Frame;
using Kind = Happening::Kind;

using Rows = std::vector<std::pair<long, std::string>>;

// Drops the caption, so it matches Listed() only for procedures without one; a captioned row reads
// "caption (name)" in the frame.
Rows AsRows(const std::vector<Procedure>& procedures) {
  Rows rows;
  for (const auto& p : procedures) rows.emplace_back(p.thread, p.name);
  return rows;
}

// A shown frame whose session is this struct: a test sets `running` and `back`, acts on the frame,
// then reads the counters. The callbacks capture `this`, so a Fixture has to stay where it was
// built.
struct Fixture {
  std::vector<Procedure> running;
  // What the next showMenu answers; a test sets it before pressing "Mostrar menu".
  Frame::MenuBack back = Frame::MenuBack::Asked;
  int shows = 0;
  int finishes = 0;
  // The codes emitted by finished, in order; its size shows whether the signal came once, twice or
  // not at all.
  std::vector<int> signalled;
  // Last on purpose: the callbacks use the members above, so those must be built before the frame
  // and outlive it.
  Frame frame;

  Fixture()
      : frame({.running = [this] { return running; },
               .showMenu = [this] {
                 ++shows;
                 return back;
               },
               .finish = [this] {
                 ++finishes;
                 // A code other than zero, so a test can tell that finish's own result reached the
                 // signal and ExitCode().
                 return 7;
               }}) {
    QObject::connect(&frame, &Frame::finished, [this](int code) { signalled.push_back(code); });
    frame.show();
    // Key events for shortcuts need an active window; tests that send them still wait for the
    // activation, which may come later.
    frame.activateWindow();
  }
};

// One move of a listing case. Steps of a case share a frame, so each starts from the rows the one
// before it left.
struct Step {
  Happening happening;
  std::vector<Procedure> running;   // what the session says runs after it
  Rows listed;                      // what the frame lists then
};

struct ListCase {
  const char* name;
  std::vector<Step> steps;
};

class Listing : public ::testing::TestWithParam<ListCase> {};

TEST_P(Listing, ShowsTheRunningProcedures) {
  Fixture f;
  int step = 0;
  for (const auto& s : GetParam().steps) {
    // Set before Apply, which reads the running procedures through the callback; the other way
    // round the frame would list the previous step's.
    f.running = s.running;
    f.frame.Apply(s.happening);
    EXPECT_EQ(f.frame.Listed(), s.listed) << "paso " << step;
    ++step;
  }
}

// Rows that stay keep their items (and the highlight) through every refresh: a screen reader's
// hold on them stays valid; a row that goes takes only itself away.
TEST(Frame, RowsThatStayKeepTheirItems) {
  Fixture f;
  auto* list = f.frame.findChild<QTreeWidget*>("procedimientos");
  ASSERT_NE(list, nullptr);
  f.running = {{4, "PIRDA:BRWBAT"}, {6, "MIZ:BRWTHY"}, {9, "KEB:BRWOFIOHAV"}};
  f.frame.Refresh();
  // The item's address is kept, not its text: a list rebuilt with equal rows would pass a
  // comparison of texts but fail this one.
  QTreeWidgetItem* six = list->topLevelItem(1);
  QTreeWidgetItem* nine = list->topLevelItem(2);
  list->setCurrentItem(six);
  // Neither a refresh without changes nor a happening of no kind may rebuild the list or move the
  // highlight.
  f.frame.Refresh();
  f.frame.Apply({Kind::None, 0, false});
  EXPECT_EQ(list->topLevelItem(1), six);
  EXPECT_EQ(list->currentItem(), six);
  // Thread 4 goes and 7 comes in between two that stay: 6 moves from index 1 to 0, while 9 keeps
  // index 2 because one row left and one arrived above it.
  f.running = {{6, "MIZ:BRWTHY"}, {7, "DUNF:SLCHEPA"}, {9, "KEB:BRWOFIOHAV"}};
  f.frame.Refresh();
  EXPECT_EQ(f.frame.Listed(), (Rows{{6, "MIZ:BRWTHY"}, {7, "DUNF:SLCHEPA"}, {9, "KEB:BRWOFIOHAV"}}));
  EXPECT_EQ(list->topLevelItem(0), six);
  EXPECT_EQ(list->topLevelItem(2), nine);
  EXPECT_EQ(list->currentItem(), six);
  f.running = {};
  f.frame.Refresh();
  EXPECT_TRUE(f.frame.Listed().empty());
}

// Each step reads happening, running, listed. In "AnnouncedBeforeKnown" thread 9 is launched while
// nothing is said to run, so its row has an empty name; the next step brings the name and the same
// row takes it. A thread's end removes its row whether the happening's last field is true or
// false.
INSTANTIATE_TEST_SUITE_P(
    Happenings, Listing,
    ::testing::Values(
        ListCase{"LaunchedThenEnded",
                 {{{Kind::MenuStarted, 0, false}, {}, {}},
                  {{Kind::ProcedureLaunched, 5, false}, {{5, "DUNF:SLCHEPA"}}, {{5, "DUNF:SLCHEPA"}}},
                  {{Kind::ProcedureLaunched, 6, false},
                   {{5, "DUNF:SLCHEPA"}, {6, "MIZ:BRWTHY"}},
                   {{5, "DUNF:SLCHEPA"}, {6, "MIZ:BRWTHY"}}},
                  {{Kind::ThreadEnded, 5, true}, {{6, "MIZ:BRWTHY"}}, {{6, "MIZ:BRWTHY"}}},
                  {{Kind::ThreadEnded, 6, true}, {}, {}}}},
        // A thread the menu announced is listed even before the session knows its name.
        ListCase{"AnnouncedBeforeKnown",
                 {{{Kind::ProcedureLaunched, 9, false}, {}, {{9, ""}}},
                  {{Kind::None, 0, false}, {{9, "KEB:BRWOFIOHAV"}}, {{9, "KEB:BRWOFIOHAV"}}},
                  {{Kind::ThreadEnded, 9, false}, {}, {}}}},
        // A procedure chosen by a caption shows it, with its name beside it; one without, its name.
        ListCase{"ChosenByItsCaption",
                 {{{Kind::ProcedureLaunched, 5, false},
                   {{5, "DUNF:SLCHEPA", "Planes de Accion"}, {7, "PIRDA:BRWBAT", ""}},
                   {{5, "Planes de Accion (DUNF:SLCHEPA)"}, {7, "PIRDA:BRWBAT"}}},
                  {{Kind::ThreadEnded, 7, false}, {{5, "DUNF:SLCHEPA", "Planes de Accion"}},
                   {{5, "Planes de Accion (DUNF:SLCHEPA)"}}}}},
        // The hide button announces thread 0: nothing to list.
        ListCase{"HiddenWithoutThread", {{{Kind::ProcedureLaunched, 0, false}, {}, {}}}},
        // Procedures started while the menu stays up are listed as well.
        ListCase{"NotAnnounced", {{{Kind::None, 0, false}, {{4, "PIRDA:BRWBAT"}}, {{4, "PIRDA:BRWBAT"}}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Frame, ShowMenuByMouseAndKeyboard) {
  Fixture f;
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.frame));
  auto* button = f.frame.findChild<QPushButton*>("mostrarMenu");
  ASSERT_NE(button, nullptr);
  // The '&' marks the mnemonic letter and is no part of what the user reads; it is what makes
  // Alt+M work below.
  EXPECT_EQ(button->text().remove('&'), "Mostrar menu");
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(f.shows, 1);
  // Sent to the frame, not to the button, so it arrives only if the shortcut is really registered
  // with the window.
  QTest::keyClick(&f.frame, Qt::Key_M, Qt::AltModifier);
  // A button pressed by its shortcut is clicked with a short animation, so the callback runs
  // later, from the event loop; checking at once would still see 1.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.shows == 2; }, 5000)) << f.shows;
}

// With no procedure open and no question answered, an ended menu leaves the button disabled;
// answering No to the closing question is what enables it again.
TEST(Frame, AMenuThatEndedCannotBeShown) {
  Fixture f;
  f.frame.Apply({Kind::MenuEnded, 3, false});
  auto* button = f.frame.findChild<QPushButton*>("mostrarMenu");
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->isEnabled());
}

TEST(Frame, ClosingEndsTheRunOnceWithItsCode) {
  Fixture f;
  EXPECT_TRUE(f.frame.close());
  EXPECT_EQ(f.finishes, 1);
  EXPECT_EQ(f.signalled, std::vector<int>{7});
  EXPECT_TRUE(f.frame.Finished());
  EXPECT_EQ(f.frame.ExitCode(), 7);
  // Shown again so that the second close acts on a visible window; the run has already finished,
  // so neither finish nor the signal may repeat.
  f.frame.show();
  f.frame.close();
  EXPECT_EQ(f.finishes, 1);
  EXPECT_EQ(f.signalled.size(), 1u);
}

// "Salir" has to take the same way out as closing the window, finish included, and not merely hide
// the frame.
TEST(Frame, TheQuitButtonCloses) {
  Fixture f;
  auto* quit = f.frame.findChild<QPushButton*>("salir");
  ASSERT_NE(quit, nullptr);
  QTest::mouseClick(quit, Qt::LeftButton);
  EXPECT_EQ(f.finishes, 1);
  EXPECT_FALSE(f.frame.isVisible());
}

// What "Mostrar menu" says is what bringing the menu back did, and only that.
TEST(Frame, ShowMenuSaysWhatHappened) {
  const struct {
    Frame::MenuBack back;
    const char* status;
  } cases[] = {
      {Frame::MenuBack::Nothing, "No hay menu que mostrar."},
      {Frame::MenuBack::Asked, "Mostrando el menu..."},
      {Frame::MenuBack::Restored, "El menu estaba minimizado: se ha restaurado."},
      {Frame::MenuBack::Raised, "El menu se ha traido al frente."},
      {Frame::MenuBack::Restarted, "Iniciando el menu de nuevo..."},
  };
  Fixture f;
  auto* button = f.frame.findChild<QPushButton*>("mostrarMenu");
  ASSERT_NE(button, nullptr);
  int shows = 0;
  for (const auto& c : cases) {
    f.back = c.back;
    QTest::mouseClick(button, Qt::LeftButton);
    // The cases share one fixture, so its count goes on growing: 1 after the first case, 5 after
    // the last.
    EXPECT_EQ(f.shows, ++shows);
    EXPECT_EQ(f.frame.Status().toStdString(), c.status);
  }
  // The last case left "Iniciando el menu de nuevo..."; the news that the menu is shown replaces
  // it.
  f.frame.MenuShown();
  EXPECT_EQ(f.frame.Status().toStdString(), "El menu se ha vuelto a mostrar.");
}

// Answers the frame's question once it is up, and keeps what it asked.
struct Answerer {
  std::function<void(QMessageBox*)> answer;
  QString caption;
  QString text;
  QStringList buttons;
  // Stays 0 when no question came up, and cannot pass 1, since the timer stops at the first.
  int asked = 0;
  QTimer timer;

  explicit Answerer(std::function<void(QMessageBox*)> how) : answer(std::move(how)) {
    // The question runs its own event loop inside close(), and this timer fires within it. Started
    // after close(), it would never get the chance to answer.
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // Not yet up, or some other dialog: leave it alone and look again at the next tick.
      if (box == nullptr || box->objectName() != "pregunta" || !box->isVisible()) return;
      // Stopped before answering, because an answer may itself run the event loop (Key waits for
      // the box to activate) and a further tick would count and answer the same question twice. So
      // an Answerer serves one question; a second close needs a new one.
      timer.stop();
      ++asked;
      caption = box->windowTitle();
      text = box->text();
      buttons.clear();
      for (QAbstractButton* button : box->buttons()) buttons << button->text().remove('&');
      // Sorted so that the comparison does not hang on the order in which the box returns its
      // buttons.
      buttons.sort();
      answer(box);
    });
    timer.start();
  }
};

// Finds the button by its standard identity, so the answer does not depend on the label shown.
std::function<void(QMessageBox*)> Press(QMessageBox::StandardButton which) {
  return [which](QMessageBox* box) { QTest::mouseClick(box->button(which), Qt::LeftButton); };
}
// Waits for the box to be active before typing, since shortcuts go to the active window. A failed
// wait is reported but the key is still sent, so that the question may yet be answered and close()
// return.
std::function<void(QMessageBox*)> Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return [key, modifiers](QMessageBox* box) {
    box->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(box)) << "la pregunta no se activa";
    QTest::keyClick(box, key, modifiers);
  };
}

// One way of closing: what runs, how the question is answered, whether it is put at all, and
// whether the run ends.
struct CloseCase {
  const char* name;
  std::vector<Procedure> running;
  std::function<void(QMessageBox*)> answer;
  bool asked;
  bool ends;
};

class ClosingWithProcedures : public ::testing::TestWithParam<CloseCase> {};

TEST_P(ClosingWithProcedures, AsksFirstAndNoKeepsEverything) {
  const CloseCase& c = GetParam();
  Fixture f;
  f.running = c.running;
  f.frame.Refresh();
  // Built before close(), which does not return until the question is answered. With nothing open
  // it finds no box and `asked` stays 0.
  Answerer answerer(c.answer);
  const bool closed = f.frame.close();
  EXPECT_EQ(answerer.asked, c.asked ? 1 : 0);
  if (c.asked) {
    EXPECT_EQ(answerer.caption.toStdString(), "Salir del Sistema de Evaluacion");
    EXPECT_EQ(answerer.text.toStdString(), "Hay procedimientos abiertos. Cerrarlos todos y salir?");
    EXPECT_EQ(answerer.buttons, (QStringList{"No", "Si"}));
  }
  EXPECT_EQ(closed, c.ends);
  EXPECT_EQ(f.finishes, c.ends ? 1 : 0);
  // No must leave no trace: finish not called, nothing signalled, the frame still visible and not
  // finished.
  EXPECT_EQ(f.signalled, c.ends ? std::vector<int>{7} : std::vector<int>{});
  EXPECT_EQ(f.frame.isVisible(), !c.ends);
  EXPECT_EQ(f.frame.Finished(), c.ends);
}

const std::vector<Procedure> OneOpen = {{5, "DUNF:BRWHEPA"}};

// Escape and Enter both count as No, so a key pressed by habit does not close open procedures;
// ending takes a click on "Si" or its Alt+S.
INSTANTIATE_TEST_SUITE_P(
    Answers, ClosingWithProcedures,
    ::testing::Values(CloseCase{"NoneOpenNoQuestion", {}, Press(QMessageBox::Yes), false, true},
                      CloseCase{"SiEnds", OneOpen, Press(QMessageBox::Yes), true, true},
                      CloseCase{"AltSEnds", OneOpen, Key(Qt::Key_S, Qt::AltModifier), true, true},
                      CloseCase{"NoKeeps", OneOpen, Press(QMessageBox::No), true, false},
                      CloseCase{"EscKeeps", OneOpen, Key(Qt::Key_Escape), true, false},
                      CloseCase{"EnterKeeps", OneOpen, Key(Qt::Key_Return), true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A menu that ends while procedures run: the frame asks; after No the menu can be started again.
TEST(Frame, AfterNoTheEndedMenuStartsAgain) {
  Fixture f;
  f.running = OneOpen;
  f.frame.Apply({Kind::MenuEnded, 3, false});
  auto* button = f.frame.findChild<QPushButton*>("mostrarMenu");
  EXPECT_FALSE(button->isEnabled());
  {
    // In a block of its own, so the timer is gone before the test goes on with the button.
    Answerer answerer(Press(QMessageBox::No));
    EXPECT_FALSE(f.frame.close());
    EXPECT_EQ(answerer.asked, 1);
  }
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(f.frame.Status().toStdString(),
            "El menu ha terminado; los procedimientos siguen abiertos. \"Mostrar menu\" lo vuelve a iniciar.");
  // Only sets what the callback reports; the menu counts as started for the status line when
  // MenuStarted arrives below.
  f.back = Frame::MenuBack::Restarted;
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(f.shows, 1);
  f.frame.Apply({Kind::MenuStarted, 9, false});
  EXPECT_EQ(f.frame.Status().toStdString(), "El menu se ha iniciado.");
  EXPECT_TRUE(button->isEnabled());
  // The procedure's row has come through the menu's end, the refused close and the new start
  // unchanged.
  EXPECT_EQ(f.frame.Listed(), AsRows(OneOpen));
  EXPECT_EQ(f.finishes, 0);
}

// The status line and "Mostrar menu" across what the menu does, step by step; a menu that has
// started again is no ended menu when the frame is then closed and No kept it.
TEST(Frame, TheStatusFollowsTheMenuStepByStep) {
  Fixture f;
  auto* button = f.frame.findChild<QPushButton*>("mostrarMenu");
  ASSERT_NE(button, nullptr);
  // A named string because the table below keeps c_str() pointers into it, so it must live as long
  // as the table.
  const std::string hidden = "El menu esta oculto: \"Mostrar menu\" lo vuelve a mostrar.";
  // `running` stays empty here, so the rows come from the announcements alone and have no names.
  // The two ThreadEnded steps differ in the last field: with false the menu is still hidden, with
  // true the status says it is shown again.
  const struct {
    Happening happening;
    const char* status;
    bool enabled;
    Rows listed;
  } steps[] = {
      {{Kind::MenuEnded, 3, false}, "El menu ha terminado.", false, {}},
      {{Kind::MenuStarted, 4, false}, "El menu se ha iniciado.", true, {}},
      {{Kind::ProcedureLaunched, 5, false}, hidden.c_str(), true, {{5, ""}}},
      {{Kind::ThreadEnded, 5, false}, hidden.c_str(), true, {}},
      {{Kind::ProcedureLaunched, 6, false}, hidden.c_str(), true, {{6, ""}}},
      {{Kind::ThreadEnded, 6, true}, "El menu se ha vuelto a mostrar.", true, {}},
  };
  int step = 0;
  for (const auto& s : steps) {
    f.frame.Apply(s.happening);
    EXPECT_EQ(f.frame.Status().toStdString(), s.status) << "paso " << step;
    EXPECT_EQ(button->isEnabled(), s.enabled) << "paso " << step;
    EXPECT_EQ(f.frame.Listed(), s.listed) << "paso " << step;
    ++step;
  }
  // Started again after it ended, by the frame's button or by the host: closing and keeping the
  // procedures leaves the status as it stands.
  for (const bool byButton : {true, false}) {
    // Something must be open, or close() would end the run without asking and the second round
    // would have no frame to work with.
    f.running = OneOpen;
    f.frame.Apply({Kind::MenuEnded, 7, false});
    if (byButton) {
      // No keeps the procedures and lets the ended menu start again.
      Answerer first(Press(QMessageBox::No));
      // The ended menu's button is disabled until this No enables it, so the click below depends
      // on it.
      EXPECT_FALSE(f.frame.close());
      ASSERT_TRUE(button->isEnabled());
      f.back = Frame::MenuBack::Restarted;
      QTest::mouseClick(button, Qt::LeftButton);
      EXPECT_EQ(f.frame.Status().toStdString(), "Iniciando el menu de nuevo...");
    } else {
      f.frame.Apply({Kind::MenuStarted, 8, false});
    }
    // In the first round no MenuStarted has arrived: pressing the button is enough for the menu to
    // stop counting as ended. Otherwise the No below would put back the text "El menu ha
    // terminado; los procedimientos siguen abiertos...".
    const std::string before = f.frame.Status().toStdString();
    Answerer answerer(Press(QMessageBox::No));
    EXPECT_FALSE(f.frame.close());
    EXPECT_EQ(answerer.asked, 1);
    EXPECT_EQ(f.frame.Status().toStdString(), before) << (byButton ? "por el boton" : "por el anfitrion");
  }
}

// What the frame shows as it opens, top to bottom: the status line, the list of procedures with
// its two columns, and at the right the default "Mostrar menu" and then "Salir".
TEST(Frame, ShowsItsPartsInTheirOrder) {
  Fixture f;
  // Positions and sizes are settled only once the window has been laid out and exposed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.frame));
  EXPECT_EQ(f.frame.objectName().toStdString(), "marco");
  auto* status = f.frame.findChild<QLabel*>("estado");
  auto* list = f.frame.findChild<QTreeWidget*>("procedimientos");
  auto* show = f.frame.findChild<QPushButton*>("mostrarMenu");
  auto* quit = f.frame.findChild<QPushButton*>("salir");
  ASSERT_TRUE(status && list && show && quit);
  EXPECT_EQ(status->text().toStdString(), "Iniciando el menu...");
  EXPECT_EQ(list->columnCount(), 2);
  EXPECT_EQ(list->headerItem()->text(0).toStdString(), "Hilo");
  EXPECT_EQ(list->headerItem()->text(1).toStdString(), "Procedimiento");
  EXPECT_FALSE(list->rootIsDecorated());
  EXPECT_TRUE(list->allColumnsShowFocus());
  EXPECT_EQ(list->header()->sectionResizeMode(0), QHeaderView::ResizeToContents);
  EXPECT_EQ(show->text().toStdString(), "&Mostrar menu");
  EXPECT_EQ(quit->text().toStdString(), "&Salir");
  EXPECT_TRUE(show->isDefault());
  EXPECT_FALSE(quit->isDefault());
  // Brings positions to the frame's own coordinates, so widgets can be compared whatever their
  // parents are.
  const auto at = [&](QWidget* w) { return w->mapTo(&f.frame, QPoint(0, 0)); };
  // The + 1 lets edges touch: a status line at y 10 and 20 high ends at 30, so a list at 30 passes
  // and one at 29 overlaps and fails.
  EXPECT_LT(at(status).y() + status->height(), at(list).y() + 1);
  EXPECT_LT(at(list).y() + list->height(), at(show).y() + 1);
  EXPECT_EQ(at(show).y(), at(quit).y());
  EXPECT_LT(at(show).x() + show->width(), at(quit).x() + 1);
  EXPECT_GT(at(show).x(), f.frame.width() / 2) << "the buttons stand at the right";
  EXPECT_EQ(f.frame.height(), 260);
}

// The caption "Procedimientos en curso - Sistema de Evaluacion" shows whole beside the window
// manager's icon and three buttons.
// Every control of the frame has a name a screen reader speaks, and says what it is.
TEST(Frame, EveryControlHasAName) {
  Fixture f;
  const struct {
    const char* object;
    QAccessible::Role role;
    const char* name;
  } cases[] = {
      {"procedimientos", QAccessible::Tree, "Procedimientos en curso"},
      {"mostrarMenu", QAccessible::Button, "Mostrar menu"},
      {"salir", QAccessible::Button, "Salir"},
  };
  for (const auto& c : cases) {
    auto* widget = f.frame.findChild<QWidget*>(c.object);
    ASSERT_NE(widget, nullptr) << c.object;
    // Asks for what a screen reader would get, not for the widget's own properties, so a control
    // with a label on screen but no accessible name fails.
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(shown, nullptr) << c.object;
    EXPECT_EQ(shown->role(), c.role) << c.object;
    EXPECT_EQ(shown->text(QAccessible::Name).remove(u'&').toStdString(), c.name) << c.object;
  }
}

TEST(Frame, IsWideEnoughForItsCaption) {
  Fixture f;
  EXPECT_EQ(f.frame.windowTitle().toStdString(), "Procedimientos en curso - Sistema de Evaluacion");
  const QFontMetrics metrics(f.frame.font());
  EXPECT_GE(f.frame.width(), metrics.horizontalAdvance(f.frame.windowTitle()) + 4 * metrics.height());
}

// Beside the menu without covering it: right, left, below, above; nothing when there is no room.
TEST(Frame, StandsBesideTheMenu) {
  const QRect screen(0, 0, 800, 600);
  // Rectangles are x, y, width, height. "right": the menu ends at 10 + 300 = 310, and 310 + 400 =
  // 710 fits in 800. "rightBeforeLeft" and "belowBeforeAbove" have room on both sides and fix the
  // preference. "rightAndUp": at the menu's top the frame would end at 450 + 200 = 650, so it
  // moves up to 600 - 200 = 400. "noRoom": 100 is left at the right and 40 below, too little for
  // 300 by 200.
  const struct {
    const char* name;
    QRect menu;
    QSize size;
    std::optional<QPoint> spot;
  } cases[] = {
      {"right", {10, 20, 300, 500}, {400, 200}, QPoint(310, 20)},
      {"rightBeforeLeft", {300, 20, 200, 300}, {250, 200}, QPoint(500, 20)},
      {"belowBeforeAbove", {100, 200, 600, 150}, {400, 180}, QPoint(100, 350)},
      {"left", {390, 20, 400, 500}, {350, 200}, QPoint(40, 20)},
      {"below", {100, 0, 600, 300}, {400, 250}, QPoint(100, 300)},
      {"above", {100, 320, 600, 280}, {400, 250}, QPoint(100, 70)},
      {"rightAndUp", {0, 450, 300, 100}, {300, 200}, QPoint(300, 400)},
      {"noRoom", {0, 0, 700, 560}, {300, 200}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Works on rectangles alone, so no window or real screen is needed.
    const auto spot = Frame::SpotBeside(c.menu, c.size, screen);
    EXPECT_EQ(spot, c.spot) << c.name;
    if (spot) {
      // Touching is allowed: a menu at x 10 and 300 wide covers pixels 10 to 309, so a frame at
      // 310 does not intersect it.
      EXPECT_FALSE(QRect(*spot, c.size).intersects(c.menu)) << c.name;
      EXPECT_TRUE(screen.contains(QRect(*spot, c.size))) << c.name;
    }
  }
}

}  // namespace
