#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <future>
#include <set>

#include "contrast.h"
#include "display_fixture.h"
#include "focus_ring.h"
#include "list_view.h"
#include "qtdisplay/dialog_units.h"
#include "runtime/message.h"
#include "runtime/threads.h"

namespace qtdisplay::testing {
namespace {

using namespace std::chrono_literals;

// The field matters as much as the code, since several controls send the same event.
bool Is(const Seen& seen, rt::EventCode code, rt::FieldNo field) { return seen.code == code && seen.field == field; }
// Also reads a check box's value. An event without a number gives 0, which is no row, so it cannot
// pass for an expected one.
long RowOf(const Seen& seen) { return std::holds_alternative<long>(seen.input) ? std::get<long>(seen.input) : 0; }

TEST_F(DisplayTest, ControlsSitWhereTheirDialogUnitsSay) {
  LiveWindow& window = Open(TestLayout(), Tree, TreeRows());
  QWidget* top = display_->WindowWidget(window.Id());
  ASSERT_NE(top, nullptr);
  // The window's font decides the units; its face falls back to Liberation Sans.
  EXPECT_EQ(QFontInfo(top->font()).family(), QStringLiteral("Liberation Sans"));
  // Measured from the font in use, so the expected places hold whatever its metrics are on this
  // machine.
  const DialogBase base = BaseOf(top->font());
  // Worked out here without PixelsOf, so an error there shows. Position and size are truncated
  // separately: at base {6, 13}, {87, 30, 77, 14} becomes x 130, y 48, width 115, height 22, and
  // the right edge is 130 + 115 = 245, not 164 * 6 / 4 = 246.
  auto px = [&](rt::Rect at) {
    return QRect(at.x * base.x / 4, at.y * base.y / 8, at.width * base.x / 4, at.height * base.y / 8);
  };
  const QWidget* canvas = top->findChild<QWidget*>(QStringLiteral("canvas"));
  ASSERT_NE(canvas, nullptr);
  // The layout's size is that of the canvas alone; the status bar adds its height to the top-level
  // widget.
  EXPECT_EQ(canvas->size(), px({0, 0, 222, 210}).size());

  const struct {
    Field field;
    rt::Rect at;
  } places[] = {{Expand, {87, 30, 77, 14}}, {Tree, {4, 61, 215, 120}}, {Sheet, {3, 1, 216, 44}},
                {Find, {7, 18, 60, 10}},    {Flat, {70, 18, 120, 10}}, {Close, {3, 190, 40, 14}}};
  for (const auto& place : places) {
    // Expand, Find and Flat belong to the tab, yet nothing is added for the sheet's own place.
    EXPECT_EQ(ControlOf(window, place.field)->geometry(), px(place.at)) << place.field;
  }
  // A default size is the control's own.
  QWidget* exact = ControlOf(window, Exact);
  EXPECT_EQ(exact->pos(), px({199, 18, 0, 0}).topLeft());
  EXPECT_EQ(exact->size(), exact->sizeHint());
}

TEST_F(DisplayTest, TheWindowShowsItsPropertiesAndControls) {
  LiveWindow& window = Open(TestLayout(), Tree, TreeRows());
  QWidget* top = display_->WindowWidget(window.Id());
  EXPECT_EQ(top->windowTitle(), QStringLiteral("Ventana de prueba"));
  EXPECT_EQ(top->objectName(), QStringLiteral("Prueba001"));
  // The window's colour is on the canvas, the widget that carries the controls.
  EXPECT_EQ(top->findChild<QWidget*>(QStringLiteral("canvas"))->palette().color(QPalette::Window), QColor(175, 200, 226));

  auto* tree = ControlOf<ListView>(window, Tree);
  ASSERT_NE(tree, nullptr);
  EXPECT_TRUE(tree->font().bold());
  EXPECT_EQ(QFontInfo(tree->font()).family(), QStringLiteral("Liberation Sans"));
  EXPECT_EQ(tree->palette().color(QPalette::Base), QColor(255, 255, 255));
  // Read from the viewport, because that is the widget under the mouse in a Qt item view.
  EXPECT_EQ(tree->viewport()->cursor().shape(), Qt::PointingHandCursor);  // no "mano.cur" registered here

  auto* exact = ControlOf<QCheckBox>(window, Exact);
  EXPECT_EQ(exact->toolTip(), QStringLiteral("Buscar Exactamente"));
  EXPECT_EQ(exact->statusTip(), QStringLiteral("Exactamente"));
  auto* find = ControlOf<QLineEdit>(window, Find);
  // The length comes from the picture "@s255".
  EXPECT_EQ(find->maxLength(), 255);
  EXPECT_EQ(find->toolTip(), QStringLiteral("Buscar"));
  auto* sheet = ControlOf<QTabWidget>(window, Sheet);
  EXPECT_EQ(sheet->count(), 1);
  EXPECT_EQ(ControlOf<QPushButton>(window, Expand)->text(), QStringLiteral("&Expandir Todo"));
  // The flat list shows every row; the tree hides the children of its closed node.
  EXPECT_EQ(ControlOf<ListView>(window, Flat)->model()->rowCount(), 0);
  // Without a parent index rowCount() counts the top level only, here "Raiz" and "Otra".
  EXPECT_EQ(tree->model()->rowCount(), 2);
}

// The menu's own colours (light and dark grey on white, white on orange when highlighted) stay as
// they are; in the high-contrast rendering every row's text reaches 4.5:1 on what it is drawn on,
// and a colour that is readable already is kept.
TEST_F(DisplayTest, TheHighContrastRenderingMakesEveryRowReadable) {
  const rt::Colour light = rt::Rgb(170, 167, 162), dark = rt::Rgb(120, 120, 120), orange = rt::Rgb(251, 170, 47);
  const rt::Colour white = rt::Rgb(255, 255, 255), navy = rt::Rgb(0, 0, 128);
  std::vector<rt::ListRow> rows = {
      {.text = "Administracion", .normalFg = dark, .selectedFg = white, .selectedBg = orange, .level = 1},
      {.text = "Modulo de Administracion", .normalFg = light, .selectedFg = white, .selectedBg = orange, .level = 2},
      {.text = "Evaluacion legible", .normalFg = navy, .selectedFg = white, .selectedBg = orange, .level = 1},
  };
  LiveWindow& window = Open(TestLayout(), Tree, rows);
  auto* tree = ControlOf<ListView>(window, Tree);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->Model().Items().size() == 3; }, 5000));
  // The most contrasting pixel of a row's text against the row's background, and that text pixel.
  const auto heard = [&](int row) {
    const QImage image = tree->viewport()->grab().toImage();
    const QRect rect = tree->visualRect(tree->Model().IndexOfShown(row));
    const QColor background = image.pixelColor(tree->viewport()->width() - 3, rect.center().y());
    double best = 1;
    for (int x = rect.left() + tree->TextIndent(tree->Model().IndexOfShown(row)); x < rect.left() + 200; ++x) {
      for (int y = rect.top(); y <= rect.bottom(); ++y) best = std::max(best, ContrastRatio(image.pixelColor(x, y), background));
    }
    return best;
  };
  const struct {
    bool high;
    long highlighted;
    bool readable[3];
  } cases[] = {
      {false, 0, {false, false, true}},  // grey on white: 4.4:1 and 2.4:1
      {false, 2, {false, false, true}},  // white on orange: 1.9:1
      {true, 0, {true, true, true}},
      {true, 1, {true, true, true}},
      {true, 3, {true, true, true}},
  };
  for (const auto& c : cases) {
    SetHighContrast(c.high);
    ASSERT_TRUE(Highlight(window, Tree, c.highlighted));
    tree->viewport()->update();
    for (int row = 0; row < 3; ++row) {
      const bool readable = row + 1 == c.highlighted ? c.high : c.readable[row];
      EXPECT_EQ(heard(row) >= ReadableContrast, readable)
          << (c.high ? "alto contraste" : "colores propios") << ", resaltada " << c.highlighted << ", fila " << row + 1
          << ": " << heard(row);
    }
  }
  SetHighContrast(std::nullopt);
  // Kept where readable: the navy row keeps its navy; black or white only where needed.
  EXPECT_EQ(ReadableOn(QColor(0, 0, 128), Qt::white), QColor(0, 0, 128));
  EXPECT_EQ(ReadableOn(QColor(170, 167, 162), Qt::white), QColor(0, 0, 0));
  EXPECT_EQ(ReadableOn(Qt::white, QColor(251, 170, 47)), QColor(0, 0, 0));
  EXPECT_EQ(ReadableOn(QColor(60, 60, 60), QColor(20, 20, 20)), QColor(255, 255, 255));
  EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(QColor(170, 167, 162), Qt::white), 2.4, 0.05);
}

// Each row has its own colours, normal and selected; a row without them keeps the list's.
TEST_F(DisplayTest, RowsShowTheirOwnNormalAndSelectedColours) {
  const QColor yellow(255, 255, 0), red(200, 0, 0), green(0, 128, 0);
  std::vector<rt::ListRow> rows = {
      {.text = "uno", .normalFg = rt::Rgb(0, 0, 128), .normalBg = rt::Rgb(255, 255, 0),
       .selectedFg = rt::Rgb(255, 255, 255), .selectedBg = rt::Rgb(200, 0, 0), .level = 1},
      {.text = "dos", .selectedBg = rt::Rgb(0, 128, 0), .level = 1},
      {.text = "tres", .level = 1},
  };
  LiveWindow& window = Open(TestLayout(), Tree, rows);
  auto* tree = ControlOf<ListView>(window, Tree);
  auto colourAt = [&](int row) {
    // The grab paints the viewport afresh, so the sample is the current state. It is taken three
    // pixels from the right edge, clear of these short texts.
    const QImage image = tree->viewport()->grab().toImage();
    const QRect rect = tree->visualRect(tree->model()->index(row, 0));
    return image.pixelColor(tree->viewport()->width() - 3, rect.center().y());
  };
  // The fallbacks come from the list's own palette, so the test does not depend on the desktop's
  // colours.
  const QColor base = tree->palette().color(QPalette::Base);
  const QColor highlight = tree->palette().color(QPalette::Highlight);

  const struct {
    // The highlighted row counted from 1, with 0 for none, while the expected colours are indexed
    // from 0. "dos" has only a selected background, so it shows the list's base until it is
    // highlighted and turns green.
    long selected;
    QColor expected[3];
  } cases[] = {
      {0, {yellow, base, base}},
      {1, {red, base, base}},
      {2, {yellow, green, base}},
      {3, {yellow, base, highlight}},
  };
  for (const auto& c : cases) {
    // All cases share one window, so each step also checks that the row left behind gets its
    // normal colour back: the first goes from red to yellow when the second is chosen.
    ASSERT_TRUE(Highlight(window, Tree, c.selected));
    for (int row = 0; row < 3; ++row) {
      EXPECT_EQ(colourAt(row), c.expected[row]) << "selected " << c.selected << ", row " << row + 1;
    }
  }
}

// A row's own selected colours are drawn flat as given, in the active window as in an inactive one:
// the style's own highlight (a gradient in an active window) would paint over them.
TEST_F(DisplayTest, ASelectedRowIsItsOwnFlatColourActiveOrNot) {
  const QColor orange(251, 170, 47), navy(0, 0, 128);
  std::vector<rt::ListRow> rows = {
      {.text = "uno", .normalBg = rt::Rgb(255, 255, 255), .selectedFg = rt::Rgb(0, 0, 128),
       .selectedBg = rt::Rgb(251, 170, 47), .level = 1},
      {.text = "dos", .level = 1},
  };
  LiveWindow& window = Open(TestLayout(), Tree, rows);
  auto* tree = ControlOf<ListView>(window, Tree);
  ASSERT_TRUE(Highlight(window, Tree, 1));
  QWidget* top = display_->WindowWidget(window.Id());
  QWidget other;
  // Placed beside the window so that it does not cover it when it is shown later.
  other.setGeometry(top->geometry().translated(top->width() + 10, 0));

  // The right half of the row, every line of it, is the row's colour; its text is the row's own.
  auto look = [&](const char* when) {
    SCOPED_TRACE(when);
    const QImage image = tree->viewport()->grab().toImage();
    const QRect rect = tree->visualRect(tree->Model().IndexOfShown(0));
    // A set keeps each colour once, so a gradient or a frame line would leave more than one entry
    // and fail the comparison.
    std::set<QRgb> background;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      for (int x = rect.width() / 2; x < rect.right() - 1; x += 7) background.insert(image.pixel(x, y));
    }
    EXPECT_EQ(background, std::set<QRgb>{orange.rgb()});
    // Smoothed letter edges are blends of two colours, so one pixel of pure navy is enough to
    // prove the text colour.
    bool navyText = false;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      for (int x = rect.left(); x < rect.width() / 2; ++x) navyText = navyText || image.pixelColor(x, y) == navy;
    }
    EXPECT_TRUE(navyText);
  };
  top->activateWindow();
  // A widget has the keyboard focus only in the active window, so activation comes before
  // setFocus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(top));
  tree->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->hasFocus(); }, 5000));
  look("activa");
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  // Without this check the second look could silently repeat the active case.
  ASSERT_FALSE(top->isActiveWindow());
  look("inactiva");
}

struct InputCase {
  const char* name;
  // Plays the user's part on the Qt side; the predicate below then picks out the event that must
  // arrive at the window.
  std::function<void(LiveWindow&)> act;
  std::function<bool(const Seen&)> expect;
};

// What the user does reaches the window's own thread as events carrying the new screen value.
TEST_F(DisplayTest, InputReachesTheOwningThread) {
  auto click = [](QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); };
  // Takes the position among the top-level rows, not the runtime's row number.
  auto rowCentre = [](ListView* list, int row) { return list->visualRect(list->model()->index(row, 0)).center(); };
  const InputCase cases[] = {
      {"boton", [&, this](LiveWindow& w) { click(ControlOf(w, Close)); },
       [](const Seen& s) { return Is(s, rt::Event::Accepted, Close) && s.key == rt::Key::MouseLeft; }},
      {"casilla", [&, this](LiveWindow& w) { click(ControlOf(w, Exact)); },
       [](const Seen& s) { return Is(s, rt::Event::Accepted, Exact) && RowOf(s) == 1; }},
      {"entrada", [this](LiveWindow& w) {
         QWidget* find = ControlOf(w, Find);
         QTest::keyClicks(find, QStringLiteral("accion"));
         QTest::keyClick(find, Qt::Key_Return);
       },
       [](const Seen& s) {
         // The type is checked first because std::get throws when the variant holds something
         // else.
         return Is(s, rt::Event::Accepted, Find) && std::holds_alternative<std::string>(s.input) &&
                std::get<std::string>(s.input) == "accion";
       }},
      {"clic en fila", [&, this](LiveWindow& w) {
         // Position 1 is "Otra", and the event must name it as row 4, because the two hidden
         // children of "Raiz" keep their numbers.
         auto* tree = ControlOf<ListView>(w, Tree);
         QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rowCentre(tree, 1));
       },
       [](const Seen& s) { return Is(s, rt::Event::NewSelection, Tree) && RowOf(s) == 4; }},
      {"doble clic en fila", [&, this](LiveWindow& w) {
         // The same place as the single click; the event code and the key MouseLeft2 tell the two
         // apart.
         auto* tree = ControlOf<ListView>(w, Tree);
         QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, rowCentre(tree, 1));
       },
       [](const Seen& s) { return Is(s, rt::Event::Accepted, Tree) && RowOf(s) == 4 && s.key == rt::Key::MouseLeft2; }},
      {"flecha abajo salta los hijos ocultos", [this](LiveWindow& w) {
         auto* tree = ControlOf<ListView>(w, Tree);
         // The arrow starts from the highlighted row, so this must be on the screen first. A
         // failed ASSERT leaves only this lambda, and the wait for the event still runs.
         ASSERT_TRUE(Highlight(w, Tree, 1));
         QTest::keyClick(tree, Qt::Key_Down);
       },
       [](const Seen& s) { return Is(s, rt::Event::NewSelection, Tree) && RowOf(s) == 4; }},
      {"intro en fila", [this](LiveWindow& w) {
         auto* tree = ControlOf<ListView>(w, Tree);
         ASSERT_TRUE(Highlight(w, Tree, 4));
         QTest::keyClick(tree, Qt::Key_Return);
       },
       [](const Seen& s) { return Is(s, rt::Event::Accepted, Tree) && RowOf(s) == 4; }},
      {"casilla de cierre", [this](LiveWindow& w) {
         // Closing the widget is a request: what is expected is an event to the window, which
         // decides for itself.
         display_->WindowWidget(w.Id())->close();
       },
       [](const Seen& s) { return s.code == rt::Event::CloseWindow; }},
      {"tecla de alerta Alt+F11", [this](LiveWindow& w) {
         QWidget* top = display_->WindowWidget(w.Id());
         // Qt delivers shortcuts only in the active window, so the key is sent after the
         // activation is confirmed.
         top->activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(top));
         QTest::keyClick(top, Qt::Key_F11, Qt::AltModifier);
       },
       [](const Seen& s) { return s.code == rt::Event::AlertKey && s.key == rt::Key::AltF11; }},
      {"acelerador Alt+E", [this](LiveWindow& w) {
         QWidget* top = display_->WindowWidget(w.Id());
         top->activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(top));
         QTest::keyClick(top, Qt::Key_E, Qt::AltModifier);
       },
       [](const Seen& s) { return Is(s, rt::Event::Accepted, Expand); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window for each case, so that an event left by one case cannot satisfy the next. The
    // alert keys are given to all, though one case uses them.
    LiveWindow& window = Open(TestLayout(), Tree, TreeRows(), {rt::Key::AltF11, rt::Key::AltF12});
    c.act(window);
    EXPECT_TRUE(window.WaitForEvent(c.expect).has_value());
    // Destroys the window that the reference above names, so nothing may use it after this.
    windows_.clear();
  }
}

// A check box shows what the window holds: it turns on when the window's next picture says so.
TEST_F(DisplayTest, ACheckBoxFollowsTheWindowNotTheClick) {
  LiveWindow& window = Open(TestLayout(), Tree, TreeRows());
  auto* exact = ControlOf<QCheckBox>(window, Exact);
  QTest::mouseClick(exact, Qt::LeftButton);
  ASSERT_TRUE(window.WaitForEvent([](const Seen& s) { return Is(s, rt::Event::Accepted, Exact); }));
  EXPECT_TRUE(QTest::qWaitFor([&] { return exact->isChecked(); }, 5000));
  window.Do([](rt::Window& w, auto&) { w.SetDisabled(Exact, true); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !exact->isEnabled(); }, 5000));
  // Its text is the window's too, as the window changes it.
  window.Do([](rt::Window& w, auto&) { w.SetText(Exact, "Exacta"); });
  EXPECT_TRUE(QTest::qWaitFor([&] { return exact->text() == QStringLiteral("Exacta"); }, 5000)) << exact->text().toStdString();
  EXPECT_TRUE(exact->isChecked());
}

// What is typed in an entry stays through the window's pictures until it is confirmed; a text
// confirmed while the window is busy stays when a picture the window drew before it took the text
// comes (here, as it asks something); once the window has it, the entry shows the window's own
// text again, in the entry that has the focus too.
TEST_F(DisplayTest, ASentTextStandsUntilTheWindowHasTakenIt) {
  LiveWindow& window = Open(TestLayout(), Tree, TreeRows());
  auto* find = ControlOf<QLineEdit>(window, Find);
  QWidget* top = display_->WindowWidget(window.Id());
  ASSERT_NE(find, nullptr);
  const auto focusFind = [&] {
    top->activateWindow();
    find->setFocus();
    return QTest::qWaitFor([&] { return find->hasFocus(); }, 5000);
  };
  const auto titled = [&](const char* caption) {
    return QTest::qWaitFor([&] { return top->windowTitle() == QString::fromUtf8(caption); }, 5000);
  };
  ASSERT_TRUE(focusFind()) << "the entry took no focus";
  QTest::keyClicks(find, QStringLiteral("acc"));
  window.Do([](rt::Window& w, auto&) { w.SetText(0, "Texto a medias"); });
  ASSERT_TRUE(titled("Texto a medias"));
  EXPECT_EQ(find->text().toStdString(), "acc");

  std::promise<void> typed;
  window.Do([typed = typed.get_future().share()](rt::Window& w, auto&) {
    typed.wait();
    w.SetText(0, "Ventana ocupada");
    w.Redraw();
    rt::Message("Un momento", "Prueba", rt::Icon::Information, rt::Button::Ok, rt::Button::Ok);
  });
  QTest::keyClicks(find, QStringLiteral("ion"));
  QTest::keyClick(find, Qt::Key_Return);
  typed.set_value();
  QMessageBox* box = nullptr;
  const bool asked = QTest::qWaitFor([&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* open = qobject_cast<QMessageBox*>(widget); open != nullptr && open->isVisible()) box = open;
    }
    return box != nullptr;
  }, 5000);
  ASSERT_TRUE(asked) << "the window asked nothing";
  EXPECT_EQ(top->windowTitle(), QStringLiteral("Ventana ocupada")) << "the picture drawn before the box";
  EXPECT_EQ(find->text().toStdString(), "accion");
  EXPECT_FALSE(window.FirstEvent([](const Seen& s) { return Is(s, rt::Event::Accepted, Find); }).has_value());
  box->button(QMessageBox::Ok)->click();
  const auto accepted = window.WaitForEvent([](const Seen& s) { return Is(s, rt::Event::Accepted, Find); });
  ASSERT_TRUE(accepted.has_value()) << "the window did not take the text";
  EXPECT_EQ(std::get<std::string>(accepted->input), "accion");
  ASSERT_TRUE(focusFind()) << "the entry took no focus after the box";
  window.Do([](rt::Window& w, auto&) {
    w.Bind(Find, {.read = [] { return std::string("otra"); }});
    w.Display(Find);
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return find->text() == QStringLiteral("otra"); }, 5000)) << find->text().toStdString();
}

// A click on the expander asks the window to open the node; the tree opens with the next picture.
TEST_F(DisplayTest, TheExpanderSendsNodeEvents) {
  LiveWindow& window = Open(TestLayout(), Tree, TreeRows());
  auto* tree = ControlOf<ListView>(window, Tree);
  // Items() holds only the rows on show: 2 while "Raiz" is closed and 4 once it is open.
  ASSERT_EQ(tree->Model().Items().size(), 2u);
  const QModelIndex root = tree->model()->index(0, 0);
  // The click must fall within the expander; elsewhere on the row it would select the row instead.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->ExpanderRect(tree->visualRect(root), root).center());
  auto expand = window.WaitForEvent([](const Seen& s) { return Is(s, rt::Event::ExpandNode, Tree); });
  ASSERT_TRUE(expand.has_value());
  EXPECT_EQ(RowOf(*expand), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->Model().Items().size() == 4; }, 5000));
  EXPECT_EQ(tree->Model().IndexOfShown(1).data().toString(), QStringLiteral("Hijo uno"));
  // The children are the node's own in the model, and the view shows the node open.
  EXPECT_EQ(tree->model()->rowCount(root), 2);
  EXPECT_EQ(tree->model()->index(1, 0, root).data().toString(), QStringLiteral("Hijo dos"));
  EXPECT_TRUE(tree->isExpanded(root));
  EXPECT_EQ(tree->SelectedRow(), 0);  // the expander moves no highlight

  // From the keyboard: Left closes the highlighted node, Right opens it.
  ASSERT_TRUE(Highlight(window, Tree, 1));
  // The arrow keys act on the highlighted node, which is why row 1 was highlighted first.
  QTest::keyClick(tree, Qt::Key_Left);
  ASSERT_TRUE(window.WaitForEvent([](const Seen& s) { return Is(s, rt::Event::CollapseNode, Tree) && RowOf(s) == 1; }));
  // The closed picture is awaited before Right is pressed, so that the key meets a closed node.
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->Model().Items().size() == 2; }, 5000));
  QTest::keyClick(tree, Qt::Key_Right);
  ASSERT_TRUE(window.WaitForEvent([](const Seen& s) { return Is(s, rt::Event::ExpandNode, Tree) && RowOf(s) == 1; }));
  EXPECT_TRUE(QTest::qWaitFor([&] { return tree->Model().Items().size() == 4; }, 5000));
}

// Where the keys go shows in every window: a ring round the focused control, a button, a list
// with no row highlighted, the one-line list, the entry; drawn in the window's text colour; and
// none when the focus leaves the window's controls.
TEST_F(DisplayTest, TheFocusedControlShowsARing) {
  LiveWindow& window = Open(TestLayout(), Tree, TreeRows());
  QWidget* top = display_->WindowWidget(window.Id());
  top->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(top));
  for (rt::FieldNo field : {Expand, Tree, Flat, Find, Close}) {
    QWidget* control = ControlOf(window, field);
    ASSERT_NE(control, nullptr) << field;
    control->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownFocusRing() != nullptr && control->hasFocus(); }, 5000))
        << "sin anillo: " << field;
    const QWidget* ring = ShownFocusRing();
    EXPECT_EQ(ring->parentWidget(), control->parentWidget()) << field;
    EXPECT_TRUE(ring->geometry().contains(control->geometry())) << field;
    EXPECT_FALSE(control->geometry().contains(ring->geometry())) << field;
    // Drawn: its edge has the window's text colour, whatever the control is painted in.
    const QImage picture = top->grab().toImage();
    const QPoint edge = ring->mapTo(top, QPoint(0, ring->height() / 2));
    EXPECT_EQ(picture.pixelColor(edge), FocusRingColour(top->palette())) << field;
  }
  // A list's viewport has the focus for its list: the ring goes round the list.
  auto* tree = ControlOf<ListView>(window, Tree);
  tree->viewport()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ShownFocusRing() != nullptr && ShownFocusRing()->geometry().contains(tree->geometry()); }, 5000));
  top->clearFocus();
  QApplication::focusWidget() != nullptr ? QApplication::focusWidget()->clearFocus() : void();
  EXPECT_TRUE(QTest::qWaitFor([] { return ShownFocusRing() == nullptr; }, 5000)) << "el anillo sigue sin foco";
}

// The open context menu's entries, without their "&"; empty when none is open.
std::vector<std::string> MenuEntries() {
  std::vector<std::string> entries;
  if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
    for (QAction* action : menu->actions()) entries.push_back(action->text().remove(u'&').toStdString());
  }
  return entries;
}

// Shift+F10, the Menu key and the right button open a row's context menu: a node's offers to open
// it and to expand or collapse it, a leaf's to open it; each entry does what its key does.
TEST_F(DisplayTest, TheContextMenuOpensFromTheKeyboardAndTheMouse) {
  LiveWindow& window = Open(TestLayout(), Tree, TreeRows());
  auto* tree = ControlOf<ListView>(window, Tree);
  QWidget* top = display_->WindowWidget(window.Id());
  top->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(top));
  ASSERT_TRUE(Highlight(window, Tree, 1));
  tree->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->hasFocus(); }, 5000)) << "el foco no llega a la lista";

  QTest::keyClick(tree, Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(QTest::qWaitFor([] { return !MenuEntries().empty(); }, 5000)) << "Shift+F10 no abre el menu";
  EXPECT_EQ(MenuEntries(), (std::vector<std::string>{"Abrir", "Expandir"}));
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_E);
  ASSERT_TRUE(window.WaitForEvent([](const Seen& s) { return Is(s, rt::Event::ExpandNode, Tree) && RowOf(s) == 1; }))
      << "Expandir no abre la rama";
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->Model().Items().size() == 4; }, 5000));

  QTest::keyClick(tree, Qt::Key_Menu);
  ASSERT_TRUE(QTest::qWaitFor([] { return !MenuEntries().empty(); }, 5000)) << "la tecla Menu no abre el menu";
  EXPECT_EQ(MenuEntries(), (std::vector<std::string>{"Abrir", "Contraer"}));
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([] { return MenuEntries().empty(); }, 5000)) << "Esc no cierra el menu";
  EXPECT_TRUE(display_->WindowWidget(window.Id())->isVisible()) << "Esc en el menu cerro la ventana";

  // The right button on a leaf: highlighted, and its menu opens it.
  const QRect leaf = tree->visualRect(tree->Model().IndexOfShown(2));  // "Hijo dos"
  QContextMenuEvent click(QContextMenuEvent::Mouse, leaf.center(), tree->viewport()->mapToGlobal(leaf.center()));
  QApplication::sendEvent(tree->viewport(), &click);
  ASSERT_TRUE(QTest::qWaitFor([] { return !MenuEntries().empty(); }, 5000)) << "el boton derecho no abre el menu";
  EXPECT_EQ(MenuEntries(), (std::vector<std::string>{"Abrir"}));
  EXPECT_TRUE(window.WaitForEvent([](const Seen& s) { return Is(s, rt::Event::NewSelection, Tree) && RowOf(s) == 3; }));
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_A);
  EXPECT_TRUE(window.WaitForEvent([](const Seen& s) { return Is(s, rt::Event::Accepted, Tree) && RowOf(s) == 3; }))
      << "Abrir no acepta la fila";
}

TEST_F(DisplayTest, HiddenControlsAndWindowsDisappearAndComeBack) {
  LiveWindow& window = Open(TestLayout(), Tree, TreeRows());
  QWidget* top = display_->WindowWidget(window.Id());
  // A window may be rendered before it is visible, and the cases below start from a visible one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return top->isVisible(); }, 5000));
  const struct {
    const char* name;
    // The control to hide; 0 stands for the window itself.
    rt::FieldNo hide;
    // For the tab and the sheet this is a control inside them, which shows that hiding a parent
    // reaches its contents. The pointer is used again after the return, so hiding must keep the
    // widget and not rebuild it.
    QWidget* watched;
  } cases[] = {
      {"un boton", Close, ControlOf(window, Close)},
      {"la pestana oculta lo que contiene", Tab, ControlOf(window, Find)},
      {"la hoja oculta lo que contiene", Sheet, ControlOf(window, Expand)},
      {"la ventana", 0, top},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.watched->isVisible());
    window.Do([&c](rt::Window& w, auto&) { w.SetHidden(c.hide, true); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c.watched->isVisible(); }, 5000));
    window.Do([&c](rt::Window& w, auto&) { w.SetHidden(c.hide, false); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.watched->isVisible(); }, 5000));
  }
}

TEST_F(DisplayTest, AResizedWindowSendsItsSizeInDialogUnits) {
  LiveWindow& window = Open(TestLayout(), Tree, TreeRows());
  QWidget* top = display_->WindowWidget(window.Id());
  const QWidget* canvas = top->findChild<QWidget*>(QStringLiteral("canvas"));
  const DialogBase base = BaseOf(top->font());
  // The status bar is no part of the layout's size, so its height is added back to make the canvas
  // exactly 300 by 250 units.
  const int statusHeight = top->height() - canvas->height();
  // Taken before the resize: the window may publish its new picture before the event is seen here.
  const std::uint64_t before = display_->ShownVersion(window.Id());
  top->resize(300 * base.x / 4, 250 * base.y / 8 + statusHeight);
  auto sized = window.WaitForEvent([](const Seen& s) { return s.code == rt::Event::Sized; });
  ASSERT_TRUE(sized.has_value());
  ASSERT_TRUE(std::holds_alternative<rt::Size>(sized->input));
  // The sizes must survive the trip through pixels. At a base height of 13, 250 units are 3250 / 8
  // = 406 pixels, and 406 * 8 / 13 is 249.8, so the way back has to round up to reach 250.
  EXPECT_EQ(std::get<rt::Size>(sized->input), (rt::Size{300, 250}));
  // The window's next picture has the new size, which sends nothing more.
  ASSERT_TRUE(QTest::qWaitFor([&] { return display_->ShownVersion(window.Id()) > before; }, 5000));
  // Drains both directions: the window threads finish, the display draws what they published, and
  // the threads then handle whatever that drawing sent. A size echoed back would show up as a
  // second Sized event.
  ASSERT_TRUE(rt::WaitUntilIdle(5s));
  display_->RenderPending();
  ASSERT_TRUE(rt::WaitUntilIdle(5s));
  long count = 0;
  for (const auto& seen : window.Events()) count += seen.code == rt::Event::Sized;
  EXPECT_EQ(count, 1);
  EXPECT_EQ(canvas->size(), QSize(300 * base.x / 4, 250 * base.y / 8));
}

// A person's resize places the window's area at once, while the window's thread is still busy and
// has not answered with a picture of the new size.
TEST_F(DisplayTest, AResizedWindowsAreaFollowsBeforeItsThreadAnswers) {
  LiveWindow& window = Open(TestLayout(), Tree, TreeRows());
  QWidget* top = display_->WindowWidget(window.Id());
  const QWidget* canvas = top->findChild<QWidget*>(QStringLiteral("canvas"));
  const int statusHeight = top->height() - canvas->height();
  std::promise<void> release;
  window.Do([busy = release.get_future().share()](rt::Window&, auto&) { (void)busy.wait_for(10s); });
  const QSize wanted(top->width() + 40, top->height() + 30);
  top->resize(wanted);
  const bool resized = QTest::qWaitFor([&] { return top->size() == wanted; }, 5000);
  const QSize area = canvas->size();
  release.set_value();
  ASSERT_TRUE(resized) << "la ventana no cambia";
  EXPECT_EQ(area, QSize(wanted.width(), wanted.height() - statusHeight))
      << "el area queda en " << area.width() << "x" << area.height();
}

// A resize that stays within the dialog unit of the size the window has sends no size: its
// procedure hears nothing.
TEST_F(DisplayTest, AResizeWithinTheWindowsUnitsSendsNothing) {
  LiveWindow& window = Open(TestLayout(), Tree, TreeRows());
  QWidget* top = display_->WindowWidget(window.Id());
  const QWidget* canvas = top->findChild<QWidget*>(QStringLiteral("canvas"));
  const DialogBase base = BaseOf(top->font());
  const int statusHeight = top->height() - canvas->height();
  // 210 units high: one pixel less still needs all 210 of them.
  ASSERT_EQ(canvas->height(), PixelsY(210, base));
  ASSERT_GE(PixelsY(210, base) - PixelsY(209, base), 2) << "a unit of one pixel: no pixel size within it";
  top->resize(top->width(), PixelsY(210, base) - 1 + statusHeight);
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->height() == PixelsY(210, base) - 1; }, 5000));
  ASSERT_TRUE(rt::WaitUntilIdle(5s));
  display_->RenderPending();
  ASSERT_TRUE(rt::WaitUntilIdle(5s));
  EXPECT_FALSE(window.FirstEvent([](const Seen& s) { return s.code == rt::Event::Sized; }).has_value());
}

// A window is never smaller than its controls: shrunk to 200x250 pixels it keeps every button, the
// check box and the entry whole, and its lists a few rows; it can still be made smaller than it
// opened.
TEST_F(DisplayTest, AWindowKeepsEveryControlWholeWhenItShrinks) {
  LiveWindow& window = Open(TestLayout(), Tree, TreeRows());
  QWidget* top = display_->WindowWidget(window.Id());
  const QWidget* canvas = top->findChild<QWidget*>(QStringLiteral("canvas"));
  const QSize opened = top->size();
  top->resize(200, 250);
  ASSERT_TRUE(QTest::qWaitFor([&] { return top->size() != opened; }, 5000)) << "la ventana no cambia";
  const DialogBase base = BaseOf(top->font());
  for (rt::FieldNo field : {Expand, Exact, Find, Close, Sheet}) {
    const QWidget* control = ControlOf(window, field);
    ASSERT_NE(control, nullptr) << field;
    EXPECT_TRUE(canvas->rect().contains(control->geometry())) << "cortado: " << field;
  }
  const QWidget* tree = ControlOf(window, Tree);
  EXPECT_GE(canvas->height() - tree->y(), 4 * QFontMetrics(tree->font()).height()) << "sin sitio para la lista";
  EXPECT_LE(top->height(), opened.height());
  EXPECT_GE(top->minimumWidth(), ControlOf(window, Sheet)->geometry().right() + 1);
  EXPECT_LE(top->minimumWidth(), 222 * base.x / 4 + 1);
}

// The least a window may be made is its lowest control and a margin of two units below it, when
// that is less than the window's own height; the status bar comes on top.
TEST_F(DisplayTest, AWindowsLeastHeightIsItsLowestControlAndTwoUnits) {
  LiveWindow& window = Open(TestLayout(), Tree, TreeRows());
  QWidget* top = display_->WindowWidget(window.Id());
  const QWidget* canvas = top->findChild<QWidget*>(QStringLiteral("canvas"));
  const DialogBase base = BaseOf(top->font());
  const int statusHeight = top->height() - canvas->height();
  // "Cerrar" ends at 190 + 14 = 204 units, below every other control and the tree's few rows, and
  // 204 + 2 is less than the window's 210.
  const QWidget* lowest = ControlOf(window, Close);
  ASSERT_NE(lowest, nullptr);
  EXPECT_EQ(top->minimumHeight(), lowest->geometry().bottom() + 1 + PixelsY(2, base) + statusHeight);
}

// Keyboard only: the focus follows the window, and Tab moves it in the order of the controls.
TEST_F(DisplayTest, TheFocusFollowsTheWindowAndTabFollowsTheControls) {
  LiveWindow& window = Open(TestLayout(), Tree, TreeRows());
  QWidget* top = display_->WindowWidget(window.Id());
  top->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(top));
  // The focus is asked for by the window here, not by the user, and reaches the widget with a
  // picture.
  window.Do([](rt::Window& w, auto&) { w.Select(Find); });
  QWidget* find = ControlOf(window, Find);
  ASSERT_TRUE(QTest::qWaitFor([&] { return find->hasFocus(); }, 5000));
  QTest::keyClick(find, Qt::Key_Tab);
  // Tab is handled within Qt at once, so no wait is needed; the window hears of it afterwards
  // through the Selected event.
  EXPECT_TRUE(ControlOf(window, Flat)->hasFocus());
  EXPECT_TRUE(window.WaitForEvent([](const Seen& s) { return Is(s, rt::Event::Selected, Flat); }));
  auto* status = top->findChild<QStatusBar*>();
  // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so the test sends that pair.
  QTest::keyClick(ControlOf(window, Flat), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(find->hasFocus());
  // The status bar shows the message of the control that has the focus, and so changes with it.
  EXPECT_EQ(status->currentMessage(), QStringLiteral("Buscar"));
}

TEST_F(DisplayTest, TheLastWindowClosedIsTold) {
  bool told = false;
  display_->SetLastWindowClosedHandler([&] { told = true; });
  LiveWindow& window = Open(TestLayout());
  // Closes through the runtime's input and not through the widget.
  rt::Input::Close(window.Id());
  EXPECT_TRUE(QTest::qWaitFor([&] { return told; }, 5000));
  // By the time the handler has run the widget is gone from the display, although the LiveWindow
  // still exists and can give its id.
  EXPECT_EQ(display_->WindowWidget(window.Id()), nullptr);
}

}  // namespace
}  // namespace qtdisplay::testing
