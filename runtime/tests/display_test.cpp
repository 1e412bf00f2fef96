#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>
#include <string>
#include <vector>

#include "runtime/headless_display.h"
#include "runtime/list_control.h"
#include "runtime/window.h"
#include "testsupport/events.h"
#include "testsupport/headless.h"

namespace {

// Control numbers start at 1 because 0 stands for no control: an alert key arrives with
// CurrentField() 0, and a key typed on field 0 belongs to no list.
constexpr rt::FieldNo Tree = 1, Flat = 2, Go = 3, Password = 4;
// Must differ from every event code under test, since the draining loops stop at the first one
// they meet.
constexpr rt::EventCode Sentinel = 1024;

// The heights matter to the paging tests. Flat's 10 units hold a single row, while Tree's 60 hold
// more than the three rows bound to it, so a page down there runs into the end of the list. Only
// Tree has the tree flag, which the node and Left/Right cases depend on.
rt::WindowLayout ListLayout() {
  rt::WindowLayout layout{.name = "Lista001", .caption = "Listas", .at = {0, 0, 200, 100}};
  layout.controls = {
      {.no = Tree, .name = "?List1", .kind = rt::ControlKind::List, .at = {4, 4, 190, 60}, .tree = true},
      {.no = Flat, .name = "?List2", .kind = rt::ControlKind::List, .at = {4, 70, 190, 10}},
      {.no = Go, .name = "?Button1", .kind = rt::ControlKind::Button, .at = {4, 85, 40, 12}, .text = "Ir"},
      {.no = Password, .name = "?Clave", .kind = rt::ControlKind::Entry, .at = {50, 85, 40, 12}, .secret = true},
  };
  return layout;
}

// Three rows: a collapsed node, its child, and a last top-level node.
class FixedRows final : public rt::ListSource {
 public:
  long RowCount() const override { return 3; }
  // Positions count from 1, so position 1 reads rows[0]; callers must stay within 1 to RowCount().
  rt::ListRow RowAt(long position) const override {
    // The sign of a level tells whether a node is closed and its size tells the depth: -1 is a
    // closed node at depth 1, the 2 after it lies inside that node and is hidden, and the final 1
    // is back at the top.
    static const rt::ListRow rows[] = {{.text = "Evaluacion", .level = -1}, {.text = "Planes", .level = 2},
                                       {.text = "Consultas", .level = 1}};
    return rows[position - 1];
  }
};

class ListInput : public testsupport::HeadlessDisplayTest {
 protected:
  void SetUp() override {
    window = std::make_unique<rt::Window>(ListLayout());
    window->BindList(Tree, std::make_shared<FixedRows>());
    window->BindList(Flat, std::make_shared<FixedRows>());
    window->Open();
    ASSERT_TRUE(testsupport::NextEvent(*window, "the opening"));
    ASSERT_EQ(window->CurrentEvent(), rt::Event::OpenWindow);
  }
  void TearDown() override { window.reset(); }

  // The next event the window hands out; a dropped input leaves the sentinel posted after it.
  void NextAfter() {
    window->Post(Sentinel);
    ASSERT_TRUE(testsupport::NextEvent(*window, "the input or the sentinel after it"));
  }

  std::unique_ptr<rt::Window> window;
};

// One key typed on one list. A highlight of 0 means that no row is highlighted, and the name
// becomes part of the gtest name, so it must be unique and made of letters, digits or underscores.
struct KeyCase {
  const char* name;
  rt::FieldNo list;
  long highlighted;   // before the key
  rt::KeyCode key;
  rt::EventCode event;  // Sentinel: the key is dropped
  // Written as 0 for dropped keys, where it is not compared.
  long row;           // the row the event carries
  long highlightAfter;
};

class ListKeys : public ListInput, public ::testing::WithParamInterface<KeyCase> {};

// Follows one key through the event, the window's own highlight and the snapshot. For Down on Tree
// from row 1, the event must be NewSelection with row 3, SelectedRow must answer 3, and the
// redrawn control must show 3 as well.
TEST_P(ListKeys, AKeyOnAListArrivesAsWhatItMeansThere) {
  const auto& c = GetParam();
  window->SetSelectedRow(c.list, c.highlighted);
  display->KeyOn(window->Id(), c.list, c.key);
  NextAfter();
  EXPECT_EQ(window->CurrentEvent(), c.event);
  // After a drop the current event is the sentinel, whose field, row and key say nothing about the
  // key that was typed.
  if (c.event != Sentinel) {
    EXPECT_EQ(window->CurrentField(), c.list);
    EXPECT_EQ(window->CurrentRow(), c.row);
    // The key arrives unchanged, modifiers included: the shifted letter case expects Shift still
    // combined with 'C'.
    EXPECT_EQ(window->CurrentKey(), c.key);
  }
  // Checked for dropped keys too, which must leave the highlight alone.
  EXPECT_EQ(window->SelectedRow(c.list), c.highlightAfter);
  window->Redraw();
  EXPECT_EQ(display->Latest(window->Id())->Control(c.list)->selectedRow, c.highlightAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ListKeys,
    ::testing::Values(
        KeyCase{"DownMovesTheHighlight", Flat, 1, rt::Key::Down, rt::Event::NewSelection, 2, 2},
        KeyCase{"UpMovesTheHighlight", Flat, 3, rt::Key::Up, rt::Event::NewSelection, 2, 2},
        // The child of the collapsed first node does not show: the highlight passes over it.
        KeyCase{"DownInATreePassesOverAHiddenRow", Tree, 1, rt::Key::Down, rt::Event::NewSelection, 3, 3},
        KeyCase{"UpInATreePassesOverAHiddenRow", Tree, 3, rt::Key::Up, rt::Event::NewSelection, 1, 1},
        KeyCase{"DownFromNoHighlightGoesToTheFirstRow", Flat, 0, rt::Key::Down, rt::Event::NewSelection, 1, 1},
        KeyCase{"UpFromNoHighlightGoesToTheFirstRow", Flat, 0, rt::Key::Up, rt::Event::NewSelection, 1, 1},
        KeyCase{"PageDownFromNoHighlightGoesToTheFirstRow", Flat, 0, rt::Key::PageDown, rt::Event::NewSelection, 1, 1},
        KeyCase{"PageUpFromNoHighlightGoesToTheFirstRow", Flat, 0, rt::Key::PageUp, rt::Event::NewSelection, 1, 1},
        KeyCase{"EnterAcceptsTheFirstRow", Flat, 1, rt::Key::Enter, rt::Event::Accepted, 1, 1},
        KeyCase{"DownOnTheLastRowGoesNowhere", Tree, 3, rt::Key::Down, Sentinel, 0, 3},
        KeyCase{"UpOnTheFirstRowGoesNowhere", Flat, 1, rt::Key::Up, Sentinel, 0, 1},
        KeyCase{"EnterAcceptsTheHighlightedRow", Flat, 2, rt::Key::Enter, rt::Event::Accepted, 2, 2},
        KeyCase{"EnterWithoutAHighlightIsDropped", Tree, 0, rt::Key::Enter, Sentinel, 0, 0},
        KeyCase{"RightExpandsATreeNode", Tree, 1, rt::Key::Right, rt::Event::ExpandNode, 1, 1},
        KeyCase{"RightOnALeafGoesNowhere", Tree, 3, rt::Key::Right, Sentinel, 0, 3},
        KeyCase{"LeftOnATopLevelLeafGoesNowhere", Tree, 3, rt::Key::Left, Sentinel, 0, 3},
        KeyCase{"LeftOnACollapsedTopLevelNodeGoesNowhere", Tree, 1, rt::Key::Left, Sentinel, 0, 1},
        KeyCase{"EndGoesToTheLastRowThatShows", Tree, 1, rt::Key::End, rt::Event::NewSelection, 3, 3},
        KeyCase{"HomeGoesToTheFirstRow", Flat, 3, rt::Key::Home, rt::Event::NewSelection, 1, 1},
        // The flat list is 10 units high: one row a page.
        KeyCase{"PageDownOnAOneRowListGoesOneRow", Flat, 1, rt::Key::PageDown, rt::Event::NewSelection, 2, 2},
        KeyCase{"PageDownInATreeStopsAtTheLastRowThatShows", Tree, 1, rt::Key::PageDown, rt::Event::NewSelection, 3, 3},
        KeyCase{"ALetterGoesToTheNextRowItStarts", Tree, 1, 'C', rt::Event::NewSelection, 3, 3},
        KeyCase{"ALetterNoRowStartsWithGoesNowhere", Flat, 2, 'X', Sentinel, 0, 2},
        // Past the last row round to the first, the only row it starts is the highlighted one.
        KeyCase{"ALetterOnlyTheHighlightedRowStartsGoesNowhere", Flat, 3, 'C', Sentinel, 0, 3},
        KeyCase{"AShiftedLetterTypesAheadToo", Tree, 1, rt::Key::Shift | 'C', rt::Event::NewSelection, 3, 3},
        KeyCase{"LeftOnAFlatListIsDropped", Flat, 1, rt::Key::Left, Sentinel, 0, 1},
        KeyCase{"AnotherKeyIsDropped", Tree, 1, rt::Key::Space, Sentinel, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A key that is not a letter ends the prefix typed so far: the letter after it starts a new one.
TEST_F(ListInput, AnArrowBetweenTwoLettersStartsANewPrefix) {
  // Every key at the same moment: within the interval of one prefix.
  rt::SetInputClock([] { return std::chrono::steady_clock::time_point(std::chrono::seconds(100)); });
  window->SetSelectedRow(Flat, 1);
  const struct {
    rt::KeyCode key;
    long highlighted;
  } steps[] = {{'C', 3}, {rt::Key::Up, 2}, {'O', 2}};  // "CO" would lead to "Consultas" again
  for (const auto& step : steps) {
    display->KeyOn(window->Id(), Flat, step.key);
    NextAfter();
    while (window->CurrentEvent() != Sentinel) ASSERT_TRUE(testsupport::NextEvent(*window, "the sentinel"));
    EXPECT_EQ(window->SelectedRow(Flat), step.highlighted) << step.key;
  }
  rt::SetInputClock(nullptr);
}

// A row of blanks alone starts with no letter: typing passes it over.
TEST_F(ListInput, ARowOfBlanksStartsNoPrefix) {
  class WithBlanks final : public rt::ListSource {
   public:
    long RowCount() const override { return 3; }
    rt::ListRow RowAt(long position) const override {
      static const rt::ListRow rows[] = {{.text = "Informes"}, {.text = "    "}, {.text = "  Ayuda"}};
      return rows[position - 1];
    }
  };
  window->BindList(Flat, std::make_shared<WithBlanks>());
  window->SetSelectedRow(Flat, 1);
  display->KeyOn(window->Id(), Flat, 'A');
  NextAfter();
  EXPECT_EQ(window->CurrentEvent(), rt::Event::NewSelection);
  EXPECT_EQ(window->CurrentRow(), 3);
}

// On a list without rows every key is the list's and does nothing.
TEST_F(ListInput, KeysOnAnEmptyListDoNothing) {
  class NoRows final : public rt::ListSource {
   public:
    long RowCount() const override { return 0; }
    rt::ListRow RowAt(long) const override { return {}; }
  };
  window->BindList(Tree, std::make_shared<NoRows>());
  for (rt::KeyCode key : {rt::Key::Down, rt::Key::Up, rt::Key::End, rt::Key::Home, rt::Key::PageDown, rt::Key::PageUp,
                          rt::Key::Enter, rt::Key::Right, rt::Key::Left, rt::KeyCode{'E'}}) {
    display->KeyOn(window->Id(), Tree, key);
    NextAfter();
    EXPECT_EQ(window->CurrentEvent(), Sentinel) << key;
    EXPECT_EQ(window->SelectedRow(Tree), 0) << key;
  }
}

// A list of one row: every moving key from no highlight lands on it, and from it goes nowhere.
TEST_F(ListInput, OnAListOfOneRowTheMovingKeysFindThatRow) {
  class OneRow final : public rt::ListSource {
   public:
    long RowCount() const override { return 1; }
    rt::ListRow RowAt(long) const override { return {.text = "Unica"}; }
  };
  window->BindList(Flat, std::make_shared<OneRow>());
  // The events a key gives, up to the sentinel posted after it.
  const auto eventsOf = [&](rt::KeyCode key) {
    display->KeyOn(window->Id(), Flat, key);
    window->Post(Sentinel);
    std::vector<std::pair<rt::EventCode, long>> events;
    EXPECT_TRUE(testsupport::EventsUntil(*window, Sentinel, "the sentinel after the key",
                                         [&] { events.emplace_back(window->CurrentEvent(), window->CurrentRow()); }));
    return events;
  };
  using Events = std::vector<std::pair<rt::EventCode, long>>;
  for (rt::KeyCode key : {rt::Key::Down, rt::Key::Up, rt::Key::End, rt::Key::Home, rt::Key::PageDown,
                          rt::Key::PageUp, rt::KeyCode{'U'}}) {
    window->SetSelectedRow(Flat, 0);
    EXPECT_EQ(eventsOf(key), (Events{{rt::Event::NewSelection, 1}})) << key;
    EXPECT_EQ(eventsOf(key), Events{}) << key << " from the only row";
    EXPECT_EQ(window->SelectedRow(Flat), 1) << key;
  }
}

// The alert is looked at before the list's own meaning of the key. Down from row 1 would otherwise
// move the highlight to row 3; here it stays at 1 and the event names no field.
TEST_F(ListInput, AnAlertedKeyTypedOnAListStaysTheWindowsAlertKey) {
  window->Alert(rt::Key::Down);
  window->SetSelectedRow(Tree, 1);
  display->KeyOn(window->Id(), Tree, rt::Key::Down);
  NextAfter();
  EXPECT_EQ(window->CurrentEvent(), rt::Event::AlertKey);
  EXPECT_EQ(window->CurrentField(), 0);
  EXPECT_EQ(window->CurrentKey(), rt::Key::Down);
  EXPECT_EQ(window->SelectedRow(Tree), 1);
}

// The key is both dropped and reported to the display as not taken. The report is read after the
// sentinel has come out, by which time the key ahead of it has been dealt with.
TEST_F(ListInput, KeysOnAHiddenListAreDropped) {
  window->SetSelectedRow(Tree, 1);
  window->SetHidden(Tree, true);
  display->KeyOn(window->Id(), Tree, rt::Key::Down);
  NextAfter();
  EXPECT_EQ(window->CurrentEvent(), Sentinel);
  EXPECT_EQ(display->KeysNotTaken(), (std::vector<rt::HeadlessDisplay::KeyNotTakenRecord>{{window->Id(), Tree, rt::Key::Down}}));
}

// A key that nothing takes reaches the display; one that a list takes, even to do nothing (Down on
// the last row), or that the window has alerted, does not.
TEST_F(ListInput, AKeyNothingTakesIsToldToTheDisplay) {
  window->Alert(rt::Key::AltF11);
  window->SetSelectedRow(Tree, 3);
  window->SetSelectedRow(Flat, 1);
  for (const auto& [field, key] : std::vector<std::pair<rt::FieldNo, rt::KeyCode>>{{Tree, rt::Key::Down},
                                                                                     {Tree, rt::Key::Esc},
                                                                                     {Flat, rt::Key::Right},
                                                                                     {Go, rt::Key::Down},
                                                                                     {Tree, rt::Key::AltF11},
                                                                                     {Tree, rt::Key::Alt | 'C'},
                                                                                     {0, rt::Key::F1}}) {
    display->KeyOn(window->Id(), field, key);
  }
  window->Post(Sentinel);
  ASSERT_TRUE(testsupport::EventsUntil(*window, Sentinel, "the sentinel after the keys"));
  using Record = rt::HeadlessDisplay::KeyNotTakenRecord;
  EXPECT_EQ(display->KeysNotTaken(), (std::vector<Record>{{window->Id(), Tree, rt::Key::Esc},
                                                          {window->Id(), Flat, rt::Key::Right},
                                                          {window->Id(), Go, rt::Key::Down},
                                                          {window->Id(), Tree, rt::Key::Alt | 'C'},
                                                          {window->Id(), 0, rt::Key::F1}}));
}

// Rows given by the test: texts "Fila 1", "Fila 2", ... with the levels given.
class LevelRows final : public rt::ListSource {
 public:
  // Levels use the same sign rule as the fixed rows: negative for a closed node, positive for an
  // open node or a leaf. They never change, so a node stays closed however often its opening is
  // asked for.
  explicit LevelRows(std::vector<std::int32_t> levels) : levels_(std::move(levels)) {}
  long RowCount() const override { return static_cast<long>(levels_.size()); }
  rt::ListRow RowAt(long position) const override {
    return {.text = "Fila " + std::to_string(position), .level = levels_[static_cast<std::size_t>(position - 1)]};
  }

 private:
  std::vector<std::int32_t> levels_;
};

// Highlighted inside closed nodes, a row asks the window's procedure to open each of them,
// outermost first, with the node events a click gives; open nodes and a row that shows ask nothing.
TEST_F(ListInput, AHighlightedRowInsideClosedNodesAsksToOpenThem) {
  // 1 closed, 2 closed inside it, 3 open inside 2, 4 inside 3; 5 at the top, closed, 6 inside it.
  window->BindList(Tree, std::make_shared<LevelRows>(std::vector<std::int32_t>{-1, -2, 3, 4, -1, 2}));
  window->SetSelectedRow(Tree, 4);
  window->Select(Tree, 6);
  window->SetSelectedRow(Tree, 5);
  window->Post(Sentinel);
  std::vector<std::pair<rt::EventCode, long>> events;
  ASSERT_TRUE(testsupport::EventsUntil(*window, Sentinel, "the sentinel after the highlights", [&] {
    events.emplace_back(window->CurrentEvent(), window->CurrentRow());
    EXPECT_EQ(window->CurrentField(), Tree);
  }));
  const std::vector<std::pair<rt::EventCode, long>> expected = {
      {rt::Event::ExpandNode, 1}, {rt::Event::ExpandNode, 2}, {rt::Event::ExpandNode, 5}};
  EXPECT_EQ(events, expected);
}

// The events a key on `list` gives, up to a sentinel posted after it.
std::vector<std::pair<rt::EventCode, long>> EventsOfKey(rt::HeadlessDisplay& display, rt::Window& window,
                                                        rt::FieldNo list, rt::KeyCode key) {
  display.KeyOn(window.Id(), list, key);
  window.Post(Sentinel);
  std::vector<std::pair<rt::EventCode, long>> events;
  EXPECT_TRUE(testsupport::EventsUntil(window, Sentinel, "the sentinel after the key",
                                       [&] { events.emplace_back(window.CurrentEvent(), window.CurrentRow()); }));
  return events;
}

// On an open node Right goes to its first child and Left closes it; Left on a child goes to its
// parent, not to the row above it.
TEST_F(ListInput, RightAndLeftOnAnOpenNodeAndItsChildren) {
  // 1 open with children 2 and 3; 4 a leaf at the top.
  window->BindList(Tree, std::make_shared<LevelRows>(std::vector<std::int32_t>{1, 2, 2, 1}));
  using Events = std::vector<std::pair<rt::EventCode, long>>;
  const struct {
    long highlighted;
    rt::KeyCode key;
    Events events;
  } cases[] = {
      {1, rt::Key::Right, {{rt::Event::NewSelection, 2}}},
      {1, rt::Key::Left, {{rt::Event::CollapseNode, 1}}},
      {3, rt::Key::Left, {{rt::Event::NewSelection, 1}}},
      {2, rt::Key::Left, {{rt::Event::NewSelection, 1}}},
      {3, rt::Key::Right, {}},
      {4, rt::Key::Left, {}},
  };
  for (const auto& c : cases) {
    window->SetSelectedRow(Tree, c.highlighted);
    EXPECT_EQ(EventsOfKey(*display, *window, Tree, c.key), c.events) << c.highlighted << " " << c.key;
    if (c.events.empty() || c.events.front().first != rt::Event::NewSelection) {
      EXPECT_EQ(window->SelectedRow(Tree), c.highlighted) << c.highlighted << " " << c.key;
    }
  }
  EXPECT_TRUE(display->KeysNotTaken().empty());
}

// Right and Left on a flat list are not its keys, with a highlight or without one.
TEST_F(ListInput, RightAndLeftOnAFlatListAreToldToTheDisplay) {
  window->SetSelectedRow(Flat, 0);
  EXPECT_TRUE(EventsOfKey(*display, *window, Flat, rt::Key::Left).empty());
  window->SetSelectedRow(Flat, 2);
  EXPECT_TRUE(EventsOfKey(*display, *window, Flat, rt::Key::Right).empty());
  using Record = rt::HeadlessDisplay::KeyNotTakenRecord;
  EXPECT_EQ(display->KeysNotTaken(),
            (std::vector<Record>{{window->Id(), Flat, rt::Key::Left}, {window->Id(), Flat, rt::Key::Right}}));
}

// Letters typed within the interval of the one before make one prefix, however long the prefix
// takes in all; a pause longer than the interval starts a new one.
TEST_F(ListInput, LettersWithinTheIntervalOfEachOtherMakeOnePrefix) {
  class Names final : public rt::ListSource {
   public:
    long RowCount() const override { return 7; }
    rt::ListRow RowAt(long position) const override {
      static const rt::ListRow rows[] = {{.text = "Ana"},    {.text = "Carlos"}, {.text = "Consultas"}, {.text = "Cobros"},
                                         {.text = "Control"}, {.text = "Bonos"},  {.text = "Anexos"}};
      return rows[position - 1];
    }
  };
  window->BindList(Flat, std::make_shared<Names>());
  window->SetSelectedRow(Flat, 1);
  using namespace std::chrono_literals;
  static std::chrono::steady_clock::time_point now;
  rt::SetInputClock([] { return now; });
  const std::chrono::steady_clock::time_point start(100s);
  const struct {
    std::chrono::milliseconds at;
    char letter;
    long highlighted;
  } steps[] = {
      {0ms, 'C', 2},     // "C": the next row that starts with it
      {800ms, 'O', 3},   // "CO": not "Carlos" any more
      {1600ms, 'N', 3},  // "CON": the highlighted row still starts with it, before "Control"
      {2700ms, 'C', 4},  // 1.1 s later: "C" anew, from the row after the highlighted one
      {3500ms, 'O', 4},  // "CO"
      {4300ms, 'B', 4},  // "COB": 1.6 s after its first letter, 0.8 s after the one before
      {5500ms, 'C', 5},  // "C" anew on a row that starts with it: the next one that does
      {6700ms, 'B', 6},
      {7900ms, 'A', 7},
      {9100ms, 'A', 1},  // past the last row round to the first
      {9900ms, 'N', 1},  // "AN" on the first row, which still starts with it, before "Anexos"
  };
  for (const auto& step : steps) {
    now = start + step.at;
    display->KeyOn(window->Id(), Flat, step.letter);
    window->Post(Sentinel);
    ASSERT_TRUE(testsupport::EventsUntil(*window, Sentinel, "the sentinel after the letter"));
    EXPECT_EQ(window->SelectedRow(Flat), step.highlighted) << step.letter << " at " << step.at.count();
  }
  rt::SetInputClock(nullptr);
}

// Only a tree asks for nodes to open, and only for those its levels close: a flat list's negative
// levels and a tree's level 0 close nothing.
TEST_F(ListInput, OnlyATreesClosedNodesAreAskedToOpen) {
  window->BindList(Flat, std::make_shared<LevelRows>(std::vector<std::int32_t>{-1, 2, -1, 2}));
  window->BindList(Tree, std::make_shared<LevelRows>(std::vector<std::int32_t>{0, 2, -1, 2}));
  window->SetSelectedRow(Flat, 4);
  window->SetSelectedRow(Tree, 2);
  window->SetSelectedRow(Tree, 4);
  window->Post(Sentinel);
  std::vector<std::pair<rt::FieldNo, long>> asked;
  ASSERT_TRUE(testsupport::EventsUntil(*window, Sentinel, "the sentinel after the highlights", [&] {
    EXPECT_EQ(window->CurrentEvent(), rt::Event::ExpandNode);
    asked.emplace_back(window->CurrentField(), window->CurrentRow());
  }));
  EXPECT_EQ(asked, (std::vector<std::pair<rt::FieldNo, long>>{{Tree, 3}}));
}

// A list without rows has no top row; with rows, the highlight on the first brings it to the top.
TEST_F(ListInput, TheTopRowOfAnEmptyListIsNoneAndTheFirstRowComesBackToTheTop) {
  class NoRows final : public rt::ListSource {
   public:
    long RowCount() const override { return 0; }
    rt::ListRow RowAt(long) const override { return {}; }
  };
  window->BindList(Tree, std::make_shared<NoRows>());
  window->BindList(Flat, std::make_shared<LevelRows>(std::vector<std::int32_t>(20, 1)));
  window->SetSize(Flat, window->Position(Flat).width, 24);  // three rows a page
  window->Redraw();
  EXPECT_EQ(display->Latest(window->Id())->Control(Tree)->topRow, 0);
  for (const auto& [row, top] : std::vector<std::pair<long, long>>{{12, 10}, {1, 1}}) {
    window->SetSelectedRow(Flat, row);
    window->Redraw();
    EXPECT_EQ(display->Latest(window->Id())->Control(Flat)->topRow, top) << row;
  }
}

// The row at the top of a list 24 units high (three rows a page) of twenty rows, after each change.
TEST_F(ListInput, TheTopRowKeepsTheHighlightInViewAndAOneRowListScrollsItToTheTop) {
  // The parentheses matter: they make twenty rows of level 1, where braces would make two rows
  // with levels 20 and 1.
  window->BindList(Flat, std::make_shared<LevelRows>(std::vector<std::int32_t>(20, 1)));
  const rt::Rect at = window->Position(Flat);
  const auto resize = [&](int height) { window->SetSize(Flat, at.width, height); };
  const auto highlight = [&](long row) { window->SetSelectedRow(Flat, row); };
  // Each step starts from the scroll position the one before it left, so the order cannot change.
  // Row 10 with three rows a page gives top 8 (rows 8 to 10), and row 9 then moves nothing. In the
  // last step, top 20 would leave two empty rows, so it falls back to 20 - 3 + 1 = 18.
  const struct {
    const char* what;
    std::function<void()> change;
    long top;
  } steps[] = {
      {"no highlight", [&] { resize(24); }, 1},
      {"row 3, the last of the first page", [&] { highlight(3); }, 1},
      {"row 10", [&] { highlight(10); }, 8},
      {"row 9, still in view", [&] { highlight(9); }, 8},
      {"row 5, above the page", [&] { highlight(5); }, 5},
      {"one row high", [&] { resize(1); }, 5},
      {"row 12 on one row", [&] { highlight(12); }, 12},
      {"three rows again: the scroll stays", [&] { resize(24); }, 12},
      {"row 14", [&] { highlight(14); }, 12},
      {"row 20 on one row", [&] { resize(1), highlight(20); }, 20},
      {"three rows again: the last page is full", [&] { resize(24); }, 18},
  };
  for (const auto& step : steps) {
    step.change();
    // The top row is read from the snapshot, so each change is drawn first. A step with two
    // changes is drawn once, after both.
    window->Redraw();
    EXPECT_EQ(display->Latest(window->Id())->Control(Flat)->topRow, step.top) << step.what;
  }
}

// Levels that the test changes between snapshots; without a version the list reads them each time.
class ChangingLevels final : public rt::ListSource {
 public:
  explicit ChangingLevels(std::vector<std::int32_t> levels) : levels(std::move(levels)) {}
  long RowCount() const override { return static_cast<long>(levels.size()); }
  rt::ListRow RowAt(long position) const override {
    return {.text = "Fila " + std::to_string(position), .level = levels[static_cast<std::size_t>(position - 1)]};
  }
  std::vector<std::int32_t> levels;
};

// A list one row high scrolls the highlighted row to its top; clearing the highlight scrolls nothing.
TEST_F(ListInput, ClearingTheHighlightOfAOneRowListKeepsItsScroll) {
  window->BindList(Flat, std::make_shared<LevelRows>(std::vector<std::int32_t>(20, 1)));
  ASSERT_EQ(rt::PageRows(window->Position(Flat).height), 1);
  const auto highlight = [&](long row) { window->SetSelectedRow(Flat, row); };
  const struct {
    const char* what;
    std::function<void()> change;
    long top;
  } steps[] = {
      {"row 12", [&] { highlight(12); }, 12},
      {"highlight cleared: row 12 stays at the top", [&] { highlight(0); }, 12},
      {"row 1, then cleared: row 1 stays at the top", [&] { highlight(1), highlight(0); }, 1},
      {"row 7, then cleared", [&] { highlight(7), highlight(0); }, 7},
  };
  for (const auto& step : steps) {
    step.change();
    window->Redraw();
    EXPECT_EQ(display->Latest(window->Id())->Control(Flat)->topRow, step.top) << step.what;
  }
}

// Ten rows, three a page; node 2 holds rows 3 to 5. With no highlight, a top row that a closing node
// hides gives its place to the node, which stays at the top when it opens again; a highlighted
// row inside a closed node waits for it to open, and the top stays where it was.
TEST_F(ListInput, TheTopRowWhileTheHighlightIsHiddenOrAbsent) {
  auto rows = std::make_shared<ChangingLevels>(std::vector<std::int32_t>{1, 1, 2, 2, 2, 1, 1, 1, 1, 1});
  window->BindList(Tree, rows);
  window->SetSize(Tree, window->Position(Tree).width, 24);
  const auto highlight = [&](long row) { window->SetSelectedRow(Tree, row); };
  const auto node2 = [&](std::int32_t level) { rows->levels[1] = level; };
  const struct {
    const char* what;
    std::function<void()> change;
    long top;
  } steps[] = {
      {"row 5", [&] { highlight(5); }, 3},
      {"highlight cleared", [&] { highlight(0); }, 3},
      {"node 2 closes over the top row", [&] { node2(-1); }, 2},
      {"node 2 opens again", [&] { node2(1); }, 2},
      {"row 9", [&] { highlight(9); }, 7},
      {"node 2 closes, row 4 inside it highlighted", [&] { node2(-1), highlight(4); }, 7},
      {"row 4 still waits", [] {}, 7},
  };
  for (const auto& step : steps) {
    step.change();
    window->Redraw();
    const auto* list = display->Latest(window->Id())->Control(Tree);
    EXPECT_EQ(list->topRow, step.top) << step.what;
  }
  EXPECT_EQ(window->SelectedRow(Tree), 4);
}

// The first row closing over its highlighted child takes the highlight once: the procedure hears
// of one new selection, and later snapshots of the node add none.
TEST_F(ListInput, TheFirstRowClosingOverItsChildTakesTheHighlightOnce) {
  auto rows = std::make_shared<ChangingLevels>(std::vector<std::int32_t>{1, 2, 1});
  window->BindList(Tree, rows);
  window->SetSelectedRow(Tree, 2);
  window->Redraw();
  rows->levels[0] = -1;
  for (int redraw = 0; redraw < 3; ++redraw) window->Redraw();
  window->Post(Sentinel);
  std::vector<std::pair<rt::EventCode, long>> events;
  ASSERT_TRUE(testsupport::EventsUntil(*window, Sentinel, "the sentinel after the redraws", [&] {
    EXPECT_EQ(window->CurrentField(), Tree);
    events.emplace_back(window->CurrentEvent(), window->CurrentRow());
  }));
  EXPECT_EQ(events, (std::vector<std::pair<rt::EventCode, long>>{{rt::Event::NewSelection, 1}}));
  EXPECT_EQ(window->SelectedRow(Tree), 1);
  EXPECT_EQ(display->Latest(window->Id())->Control(Tree)->selectedRow, 1);
}

struct NodeCase {
  const char* name;
  bool expand;
  rt::FieldNo field;
  long row;
  rt::EventCode event;  // Sentinel: dropped
};

class NodeClicks : public ListInput, public ::testing::WithParamInterface<NodeCase> {};

// The highlight is put on row 3, away from the rows clicked, so that a click which moved it would
// be noticed.
TEST_P(NodeClicks, AClickOnAnExpanderReachesTheOwnerAsANodeEvent) {
  const auto& c = GetParam();
  window->SetSelectedRow(Tree, 3);
  if (c.expand) {
    display->ExpandNode(window->Id(), c.field, c.row);
  } else {
    display->CollapseNode(window->Id(), c.field, c.row);
  }
  NextAfter();
  EXPECT_EQ(window->CurrentEvent(), c.event);
  if (c.event != Sentinel) {
    EXPECT_EQ(window->CurrentField(), c.field);
    EXPECT_EQ(window->CurrentRow(), c.row);
  }
  EXPECT_EQ(window->SelectedRow(Tree), 3);  // the highlight stays where it was
}

// A row has to exist but need not be a node: collapsing row 2, a leaf, still reaches the owner.
// Rows 0 and 4 fall just outside the three rows, and the last two cases name controls that are not
// trees.
INSTANTIATE_TEST_SUITE_P(
    Expanders, NodeClicks,
    ::testing::Values(NodeCase{"Expand", true, Tree, 1, rt::Event::ExpandNode},
                      NodeCase{"Collapse", false, Tree, 2, rt::Event::CollapseNode},
                      NodeCase{"NoSuchRow", true, Tree, 4, Sentinel},
                      NodeCase{"RowZero", false, Tree, 0, Sentinel},
                      NodeCase{"NotATree", true, Flat, 1, Sentinel},
                      NodeCase{"NotAList", true, Go, 1, Sentinel}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListInput, DisplayInputBeyondTheBoundIsDroppedButTheProgramsOwnPostsAreNot) {
  constexpr int bound = 10000;  // input events a thread holds before it takes them
  for (int i = 0; i < bound + 50; ++i) display->Press(window->Id(), Go);
  window->Post(rt::Event::Accepted, Tree);
  window->Post(Sentinel);
  int presses = 0;
  bool ownPost = false;
  ASSERT_TRUE(testsupport::EventsUntil(*window, Sentinel, "the sentinel after the presses", [&] {
    if (window->CurrentField() == Go) ++presses;
    if (window->CurrentField() == Tree) ownPost = true;
  }));
  EXPECT_EQ(presses, bound);
  EXPECT_TRUE(ownPost);
  // Once taken, input is welcome again.
  display->Press(window->Id(), Go);
  ASSERT_TRUE(testsupport::NextEvent(*window, "the press after the queue emptied"));
  EXPECT_EQ(window->CurrentField(), Go);
}

TEST_F(ListInput, AUsersCloseGetsThroughAFullInputQueueOncePerWindow) {
  constexpr int bound = 10000;  // input events a thread holds before it takes them
  for (int i = 0; i < bound + 50; ++i) display->Press(window->Id(), Go);
  rt::Input::Close(window->Id());
  rt::Input::Close(window->Id());  // a second close adds nothing while the first waits
  display->Press(window->Id(), Go);
  window->Post(Sentinel);
  int presses = 0;
  int closes = 0;
  std::vector<rt::EventCode> afterInput;  // what follows the last accepted press
  ASSERT_TRUE(testsupport::EventsUntil(*window, Sentinel, "the sentinel after the presses and closes", [&] {
    if (window->CurrentEvent() == rt::Event::Accepted && window->CurrentField() == Go) {
      ++presses;
      afterInput.clear();
      return;
    }
    if (window->CurrentEvent() == rt::Event::CloseWindow) ++closes;
    afterInput.push_back(window->CurrentEvent());
  }));
  EXPECT_EQ(presses, bound);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(afterInput, std::vector<rt::EventCode>{rt::Event::CloseWindow});
}

TEST_F(ListInput, ASecretEntrysValueNeverReachesTheSnapshotOrTheRendering) {
  rt::String<64> password;
  window->BindText(Password, password);
  display->Type(window->Id(), Password, "hunter2");
  ASSERT_TRUE(testsupport::NextEvent(*window, "the typed password"));
  EXPECT_EQ(password.Clipped(), "hunter2");
  EXPECT_EQ(window->ScreenValue(Password), "hunter2");  // the owner still reads it
  window->Display();
  auto shot = display->Latest(window->Id());
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->Control(Password)->value, "");
  EXPECT_EQ(rt::HeadlessDisplay::Render(*shot).find("hunter2"), std::string::npos);
}

// A display numbers the texts it sends; each snapshot names the last input the window took, so a
// display can tell a picture that answers its text from one drawn before the window saw it. A text
// the window drops is answered too, by a snapshot that shows the text it kept.
TEST_F(ListInput, EachSnapshotNamesTheLastInputTheWindowTook) {
  constexpr rt::FieldNo Name = 1, Notes = 2;
  rt::Window entries({.name = "Texto001", .caption = "Textos", .at = {0, 0, 100, 40},
                      .controls = {{.no = Name, .name = "?Nombre", .kind = rt::ControlKind::Entry, .at = {4, 4, 60, 12}},
                                   {.no = Notes, .name = "?Notas", .kind = rt::ControlKind::Entry, .at = {4, 20, 60, 12}}}});
  entries.Open();
  ASSERT_TRUE(testsupport::NextEvent(entries, "the opening"));
  const auto shown = [&] {
    entries.Redraw();
    const auto shot = display->Latest(entries.Id());
    return std::tuple(shot->inputTaken, shot->Control(Name)->value, shot->Control(Notes)->value);
  };
  const std::uint64_t first = rt::Input::Type(entries.Id(), Name, "uno");
  const std::uint64_t second = rt::Input::Type(entries.Id(), Notes, "dos");
  EXPECT_GT(second, first);
  EXPECT_LT(std::get<0>(shown()), first);
  ASSERT_TRUE(testsupport::NextEvent(entries, "the first text"));
  EXPECT_EQ(shown(), std::tuple(first, std::string("uno"), std::string()));
  ASSERT_TRUE(testsupport::NextEvent(entries, "the second text"));
  EXPECT_EQ(shown(), std::tuple(second, std::string("uno"), std::string("dos")));
  entries.SetDisabled(Name, true);
  const std::uint64_t dropped = rt::Input::Type(entries.Id(), Name, "tres");
  entries.Post(Sentinel);
  ASSERT_TRUE(testsupport::NextEvent(entries, "the sentinel after the dropped text"));
  EXPECT_EQ(entries.CurrentEvent(), Sentinel);
  const auto shot = display->Latest(entries.Id());
  EXPECT_EQ(shot->inputTaken, dropped);
  EXPECT_EQ(shot->Control(Name)->value, "uno");
}

// Builds its own screen and window, as it needs formats and fonts the shared layout lacks. The
// third list carries a format that cannot be parsed, to show that the window still opens and the
// control is still in the snapshot.
TEST(SnapshotFields, WhatADesktopDisplayNeedsIsInTheSnapshot) {
  const testsupport::HeadlessScreen screen;
  const auto& display = screen.display;
  rt::WindowLayout layout{.name = "Tulva001", .caption = "Menu", .at = {0, 0, 232, 376},
                          .font = {.face = "Arial", .points = 8, .weight = rt::FontWeightBold}, .icon = "expandir.ico"};
  layout.controls = {
      {.no = Tree, .name = "?List1", .kind = rt::ControlKind::List, .at = {4, 61, 215, 300},
       .font = rt::Font{.face = "Arial", .points = 8, .italic = true, .underline = true},
       .textColour = rt::Rgb(0, 0, 255), .format = "88L(2)*ITQ'Nombre del Procedimiento'", .tree = true},
      {.no = Flat, .name = "?List2", .kind = rt::ControlKind::List, .at = {24, 18, 173, 10}, .format = "400L(2)|M@s100@"},
      {.no = Go, .name = "?List3", .kind = rt::ControlKind::List, .at = {0, 0, 10, 10}, .format = "not a format"},
  };
  rt::Window window(layout);
  window.Open();
  auto shot = display->Latest(window.Id());
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->icon, "expandir.ico");
  const auto* tree = shot->Control(Tree);
  // Rgb keeps red in the lowest byte and blue in the third, so (0, 0, 255) becomes 255 * 65536, or
  // 0xFF0000.
  EXPECT_EQ(tree->layout.textColour, 0xFF0000);
  ASSERT_TRUE(tree->layout.font);
  EXPECT_TRUE(tree->layout.font->italic);
  EXPECT_TRUE(tree->layout.font->underline);

  // One column 88 units wide, left-aligned with an indent of 2, a tree with the row's colours and
  // icon, and the descriptive text.
  ASSERT_EQ(tree->columns.size(), 1u);
  EXPECT_EQ(tree->columns[0].width, 88);
  EXPECT_EQ(tree->columns[0].alignment, 'L');
  EXPECT_EQ(tree->columns[0].indent, 2);
  EXPECT_TRUE(tree->columns[0].colours);
  EXPECT_TRUE(tree->columns[0].icon);
  EXPECT_TRUE(tree->columns[0].tree);
  EXPECT_EQ(tree->columns[0].description, "Nombre del Procedimiento");
  // One column 400 units wide, left-aligned with an indent of 2, right border, resizable.
  const auto* flat = shot->Control(Flat);
  ASSERT_EQ(flat->columns.size(), 1u);
  EXPECT_EQ(flat->columns[0].width, 400);
  EXPECT_TRUE(flat->columns[0].rightBorder);
  EXPECT_TRUE(flat->columns[0].resizable);
  EXPECT_FALSE(flat->columns[0].tree);
  EXPECT_TRUE(shot->Control(Go)->columns.empty());  // a malformed format gives no columns
  window.Close();
}

}  // namespace
