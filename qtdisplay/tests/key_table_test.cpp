// One table of key sequences on a tree list, typed through the headless display and through the Qt
// display: after each key both show the same highlighted row and the same levels, since the
// runtime alone decides what a key does to a list.
#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "list_view.h"
#include "live_window.h"
#include "qtdisplay/qt_keys.h"
#include "qtdisplay/qt_display.h"
#include "runtime/display.h"
#include "runtime/headless_display.h"
#include "runtime/threads.h"

namespace qtdisplay::testing {
namespace {

using namespace std::chrono_literals;
using Levels = std::vector<std::int32_t>;

constexpr rt::FieldNo List = 1;

// 28 units high: three rows a page.
rt::WindowLayout KeyLayout() {
  rt::WindowLayout layout{.name = "Teclas001",
                          .caption = "Teclas",
                          .at = {rt::DefaultSize, rt::DefaultSize, 160, 60},
                          .font = {.face = "MS Sans Serif", .points = 8}};
  layout.controls = {{.no = List, .name = "?List1", .kind = rt::ControlKind::List, .at = {4, 4, 150, 28}, .tree = true}};
  return layout;
}

const char* const Texts[] = {"Administracion", "Usuarios", "Grupos",   "Evaluacion", "Transacciones", "Plan de Accion",
                             "Cierre",         "Consultas", "Abiertas", "Informes",   "Ayuda",         "Registro"};

// As the tree opens: rows 1, 5 and 11 closed; 4 and 8 open. Rows 1, 4, 5, 8, 9, 10 and 11 show.
const Levels Start = {-1, 2, 2, 1, -2, 3, 3, 2, 3, 2, -1, 2};
const Levels Open5 = {-1, 2, 2, 1, 2, 3, 3, 2, 3, 2, -1, 2};
const Levels Closed4 = {-1, 2, 2, -1, -2, 3, 3, 2, 3, 2, -1, 2};
const Levels Closed4Open11 = {-1, 2, 2, -1, -2, 3, 3, 2, 3, 2, 1, 2};
const Levels Open11 = {-1, 2, 2, 1, -2, 3, 3, 2, 3, 2, 1, 2};

struct Step {
  rt::KeyCode key;
  long highlighted;   // after the key
  Levels levels;      // after the key
  long accepted = 0;  // the row an accepted event carries after the key; 0: none comes
  int later = 100;    // milliseconds since the key before
};

struct Sequence {
  const char* name;
  long start;  // the row highlighted first
  std::vector<Step> steps;
};

const Sequence Sequences[] = {
    {"Flechas",
     1,
     {{rt::Key::Down, 4, Start},  // rows 2 and 3 are inside the closed row 1
      {rt::Key::Down, 5, Start},
      {rt::Key::Down, 8, Start},
      {rt::Key::Down, 9, Start},
      {rt::Key::Down, 10, Start},
      {rt::Key::Down, 11, Start},
      {rt::Key::Down, 11, Start},  // the last row that shows
      {rt::Key::Up, 10, Start},
      {rt::Key::Home, 1, Start},
      {rt::Key::Up, 1, Start},
      {rt::Key::End, 11, Start}}},
    {"DerechaEIzquierda",
     5,
     {{rt::Key::Right, 5, Open5},  // a closed node opens
      {rt::Key::Right, 6, Open5},  // an open one goes to its first child
      {rt::Key::Right, 6, Open5},  // a leaf does nothing
      {rt::Key::Left, 5, Open5},   // a leaf goes to its parent
      {rt::Key::Left, 5, Start},   // an open node closes
      {rt::Key::Left, 4, Start},   // a closed node goes to its parent
      {rt::Key::Left, 4, Closed4},
      {rt::Key::Left, 4, Closed4},  // a closed node at the top has no parent
      {rt::Key::Down, 11, Closed4},
      {rt::Key::Right, 11, Closed4Open11},
      {rt::Key::Right, 12, Closed4Open11},
      {rt::Key::Up, 11, Closed4Open11},
      {rt::Key::Up, 4, Closed4Open11},
      {rt::Key::Right, 4, Open11}}},
    {"Paginas",
     1,
     {{rt::Key::PageDown, 8, Start},  // three rows that show further: 4, 5, 8
      {rt::Key::PageDown, 11, Start},
      {rt::Key::PageDown, 11, Start},
      {rt::Key::PageUp, 8, Start},
      {rt::Key::PageUp, 1, Start},
      {rt::Key::PageUp, 1, Start}}},
    {"Letras",
     1,
     {{'C', 8, Start, 0, 5000},
      {'A', 9, Start, 0, 2000},  // a new prefix: the next row that starts with it
      {'Y', 11, Start},          // "AY", looked for from the highlighted row on
      {'A', 1, Start, 0, 1500},  // a new prefix again, past the last row to the first
      {'B', 9, Start},           // "AB"
      {'Z', 9, Start},           // "ABZ" starts no row
      {'A', 11, Start, 0, 2000},
      {'A', 1, Start, 0, 2000},
      {'Y', 11, Start, 0, 1000},  // one second after: still one prefix
      {'A', 1, Start, 0, 1001},   // more than a second after: a new one
      {'4', 1, Start},            // "A4" starts no row
      {'E', 4, Start, 0, 2000},
      {'C', 8, Start, 0, 2000},   // the rows inside a closed node are passed over
      {'P', 8, Start, 0, 2000}}},  // "Plan de Accion" does not show
    {"Intro",
     4,
     {{rt::Key::Enter, 4, Start, 4},  // accepted, as a double click
      {rt::Key::Down, 5, Start},
      {rt::Key::Enter, 5, Start, 5},
      {rt::Key::Right, 5, Open5},
      {rt::Key::Enter, 5, Open5, 5}}},
};

enum class Shown { Headless, Qt };

struct KeyCase {
  Shown shown;
  const Sequence* sequence;
};

std::atomic<long long> clockMs{0};

// A tree list on one display or the other.
class OnADisplay : public ::testing::Test {
 protected:
  virtual Shown Display() const = 0;
  void SetUp() override {
    rt::SetInputClock([] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(clockMs.load())); });
    if (Display() == Shown::Qt) {
      qt_ = std::make_shared<QtDisplay>();
      rt::SetDisplay(qt_);
    } else {
      headless_ = std::make_shared<rt::HeadlessDisplay>();
      rt::SetDisplay(headless_);
    }
    std::vector<rt::ListRow> rows;
    for (std::size_t i = 0; i < Start.size(); ++i) rows.push_back({.text = Texts[i], .level = Start[i]});
    window_ = std::make_unique<LiveWindow>(KeyLayout(), List, rows);
    ASSERT_NE(window_->Id(), 0u) << "the window did not open";
  }
  void TearDown() override {
    window_.reset();
    if (qt_) {
      EXPECT_TRUE(QTest::qWaitFor([this] { return qt_->Windows().empty(); }, 5000)) << "the window stays";
    }
    rt::SetDisplay(nullptr);
    rt::SetInputClock(nullptr);
    qt_.reset();
  }

  // Renames the window after all that it was sent so far, and waits until the display shows it.
  bool Settled(const std::string& marker) {
    // The window's thread first handles what it was sent, the events it posts itself included:
    // changes given together run in one go.
    if (!rt::WaitUntilIdle(5s)) return false;
    window_->Do([marker](rt::Window& w, std::vector<rt::ListRow>&) { w.SetText(0, marker); });
    if (headless_) {
      return headless_->WaitUntil(window_->Id(), [&](const rt::WindowSnapshot& s) { return s.caption == marker; }, 5s) !=
             nullptr;
    }
    return QTest::qWaitFor([&] {
      QWidget* top = qt_->WindowWidget(window_->Id());
      return top != nullptr && top->windowTitle() == QString::fromStdString(marker);
    }, 5000);
  }

  void Type(rt::KeyCode key) {
    if (headless_) {
      headless_->KeyOn(window_->Id(), List, key);
      return;
    }
    auto* list = dynamic_cast<ListView*>(qt_->ControlWidget(window_->Id(), List));
    ASSERT_NE(list, nullptr);
    const auto qtKey = ToQtKey(key);
    ASSERT_TRUE(qtKey.has_value()) << key;
    QTest::keyClick(list, qtKey->key(), qtKey->keyboardModifiers());
  }

  // What the display shows: the highlighted row, and the level of every row that it shows.
  void ExpectShown(long highlighted, const Levels& levels, const std::string& where) {
    if (headless_) {
      const auto shot = headless_->Latest(window_->Id());
      const auto* list = shot->Control(List);
      EXPECT_EQ(list->selectedRow, highlighted) << where;
      Levels shown;
      for (const auto& row : list->rows) shown.push_back(row.level);
      EXPECT_EQ(shown, levels) << where;
      return;
    }
    auto* list = dynamic_cast<ListView*>(qt_->ControlWidget(window_->Id(), List));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->SelectedRow(), highlighted) << where;
    const auto& items = list->Model().Items();
    const int current = list->Model().ModelRowOf(list->currentIndex().data(RowNumberRole).toLongLong());
    ASSERT_TRUE(current >= 0 && current < static_cast<int>(items.size())) << where;
    EXPECT_EQ(items[static_cast<std::size_t>(current)].shown.row, highlighted) << where << ": the row drawn highlighted";
    // The rows that show: those with no closed row above them at a lesser depth.
    std::vector<long> expectedRows;
    int closedAbove = 1000;
    for (std::size_t i = 0; i < levels.size(); ++i) {
      const int depth = std::abs(levels[i]);
      if (depth > closedAbove) continue;
      closedAbove = levels[i] < 0 ? depth : 1000;
      expectedRows.push_back(static_cast<long>(i) + 1);
    }
    std::vector<long> rows;
    Levels shown, expected;
    for (const auto& item : items) {
      rows.push_back(item.shown.row);
      shown.push_back(item.row.level);
    }
    for (const long row : expectedRows) expected.push_back(levels[static_cast<std::size_t>(row - 1)]);
    EXPECT_EQ(rows, expectedRows) << where;
    EXPECT_EQ(shown, expected) << where;
  }

  std::vector<long> AcceptedSince(std::size_t& seen) {
    const auto events = window_->Events();
    std::vector<long> rows;
    for (; seen < events.size(); ++seen) {
      const auto& event = events[seen];
      if (event.code == rt::Event::Accepted && event.field == List) rows.push_back(std::get<long>(event.input));
    }
    return rows;
  }

  std::shared_ptr<QtDisplay> qt_;
  std::shared_ptr<rt::HeadlessDisplay> headless_;
  std::unique_ptr<LiveWindow> window_;
};

class KeyTable : public OnADisplay, public ::testing::WithParamInterface<KeyCase> {
 protected:
  Shown Display() const override { return GetParam().shown; }
};

class FindShows : public OnADisplay, public ::testing::WithParamInterface<Shown> {
 protected:
  Shown Display() const override { return GetParam(); }
};

TEST_P(KeyTable, EachKeyLeavesTheSameHighlightAndLevels) {
  const Sequence& sequence = *GetParam().sequence;
  const long start = sequence.start;
  window_->Do([start](rt::Window& w, std::vector<rt::ListRow>&) { w.Select(List, start); });
  ASSERT_TRUE(Settled("inicio")) << "the display did not show the window's first state";
  ExpectShown(start, Start, "at the start");
  std::size_t seen = 0;
  AcceptedSince(seen);
  int number = 0;
  for (const auto& step : sequence.steps) {
    ++number;
    clockMs += step.later;
    Type(step.key);
    const std::string where = "step " + std::to_string(number) + " (key " + std::to_string(step.key) + ")";
    ASSERT_TRUE(Settled("paso " + std::to_string(number))) << "the display did not show " << where;
    ExpectShown(step.highlighted, step.levels, where);
    EXPECT_EQ(AcceptedSince(seen), step.accepted == 0 ? std::vector<long>{} : std::vector<long>{step.accepted}) << where;
  }
}

// As a find does: the list shrunk to one row, a row inside two closed nodes highlighted, the list
// grown back. The list opens the nodes through the window's procedure and shows the row at its top.
TEST_P(FindShows, AHighlightInsideClosedNodesShowsAtTheTop) {
  window_.reset();
  // Row 2 closed, holding 3 to 10; row 5 closed inside it, holding 6; thirty rows more below.
  std::vector<rt::ListRow> rows = {{.text = "Primera", .level = 1}, {.text = "Rama", .level = -1}};
  for (int i = 3; i <= 10; ++i) rows.push_back({.text = "Hoja " + std::to_string(i), .level = i == 5 ? -2 : 2});
  rows[5].level = 3;  // row 6
  for (int i = 11; i <= 40; ++i) rows.push_back({.text = "Otra " + std::to_string(i), .level = 1});
  window_ = std::make_unique<LiveWindow>(KeyLayout(), List, rows);
  ASSERT_TRUE(Settled("inicio")) << "the display did not show the window";
  window_->Do([](rt::Window& w, std::vector<rt::ListRow>&) {
    const rt::Rect at = w.Position(List);
    w.SetSize(List, at.width, 1);
    w.Select(List, 6);
    w.Redraw();
    w.SetSize(List, at.width, at.height);
  });
  ASSERT_TRUE(Settled("encontrada")) << "the display did not show the find";
  Levels levels;
  for (const auto& row : rows) levels.push_back(row.level);
  levels[1] = 1;  // row 2 open
  levels[4] = 2;  // row 5 open
  ExpectShown(6, levels, "after the find");
  if (headless_) {
    EXPECT_EQ(headless_->Latest(window_->Id())->Control(List)->topRow, 6);
    return;
  }
  auto* list = dynamic_cast<ListView*>(qt_->ControlWidget(window_->Id(), List));
  ASSERT_NE(list, nullptr);
  const QModelIndex top = list->indexAt(QPoint(2, 2));
  ASSERT_TRUE(top.isValid());
  EXPECT_EQ(top.data(RowNumberRole).toLongLong(), 6) << "the row at the top";
}

std::vector<KeyCase> AllCases() {
  std::vector<KeyCase> cases;
  for (const Shown shown : {Shown::Headless, Shown::Qt}) {
    for (const auto& sequence : Sequences) cases.push_back({shown, &sequence});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(BothDisplays, FindShows, ::testing::Values(Shown::Headless, Shown::Qt),
                         [](const auto& info) { return std::string(info.param == Shown::Qt ? "Qt" : "SinPantalla"); });

INSTANTIATE_TEST_SUITE_P(BothDisplays, KeyTable, ::testing::ValuesIn(AllCases()), [](const auto& info) {
  return std::string(info.param.shown == Shown::Qt ? "Qt_" : "SinPantalla_") + info.param.sequence->name;
});

}  // namespace
}  // namespace qtdisplay::testing
