// The rows a list shows in successive snapshots: shared while the list's source stands, read again
// as soon as it changes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/headless_display.h"
#include "runtime/window.h"
#include "testsupport/events.h"
#include "testsupport/headless.h"
#include "testsupport/rows.h"

namespace {

constexpr rt::FieldNo Tree = 1, Flat = 2;

struct Row {
  rt::String<20> text;
  std::int32_t level = 1;
};

rt::WindowLayout TwoLists() {
  rt::WindowLayout layout{.name = "Filas001", .caption = "Filas", .at = {0, 0, 200, 100}};
  layout.controls = {
      {.no = Tree, .name = "?List1", .kind = rt::ControlKind::List, .at = {5, 5, 190, 40}, .tree = true},
      {.no = Flat, .name = "?List2", .kind = rt::ControlKind::List, .at = {5, 50, 190, 40}},
  };
  return layout;
}

rt::ListRow TreeRow(const Row& r) { return {.text = std::string(r.text.Clipped()), .level = r.level}; }

using testsupport::RowTexts;

class ListRowsTest : public testsupport::HeadlessDisplayTest {
 protected:
  void SetUp() override {
    for (auto [text, level] : {std::pair{"Evaluacion", -1}, std::pair{"Planes", 2}, std::pair{"Consultas", 1}}) {
      Add(text, level);
    }
  }
  void Add(const char* text, std::int32_t level) {
    queue.Buffer().text = text;
    queue.Buffer().level = level;
    queue.Add();
  }
  // Row `row` of the queue at `level`: a node opens (positive) or closes (negative).
  void SetLevel(long row, std::int32_t level) {
    queue.Get(row);
    queue.Buffer().level = level;
    queue.Put();
  }
  // The row the list highlights in the snapshot published now.
  long HighlightShown(rt::Window& window) {
    window.Redraw();
    return display->Latest(window.Id())->Control(Tree)->selectedRow;
  }
  // The rows of `list` in a snapshot published now.
  rt::RowList Redrawn(rt::Window& window, rt::FieldNo list) {
    window.Redraw();
    return display->Latest(window.Id())->Control(list)->rows;
  }

  rt::Queue<Row> queue;
};

TEST_F(ListRowsTest, AnUnchangedQueueKeepsTheRowsOfTheLastSnapshot) {
  rt::Window window(TwoLists());
  window.BindList(Tree, queue, TreeRow);
  window.Open();
  const auto first = Redrawn(window, Tree);
  // Reads, the buffer and other properties are no change to the rows.
  queue.Get(2);
  queue.Buffer().text = "escrito";
  window.SetText(0, "Otra");
  window.Select(Tree, 2);
  const auto second = Redrawn(window, Tree);
  EXPECT_TRUE(second.SharesRowsWith(first));
  EXPECT_EQ(RowTexts(second), (std::vector<std::string>{"Evaluacion", "Planes", "Consultas"}));
}

// Each change to the queue shows in the next snapshot, and the snapshot before keeps what it showed.
TEST_F(ListRowsTest, EveryChangeToTheQueueShowsInTheNextSnapshot) {
  struct Case {
    const char* what;
    std::function<void(rt::Queue<Row>&)> change;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"Put over a row", [](rt::Queue<Row>& q) { q.Get(2); q.Buffer().text = "Acciones"; q.Put(); },
       {"Evaluacion", "Acciones", "Consultas"}},
      {"Add", [](rt::Queue<Row>& q) { q.Buffer().text = "Nuevo"; q.Add(); },
       {"Evaluacion", "Planes", "Consultas", "Nuevo"}},
      {"Free", [](rt::Queue<Row>& q) { q.Free(); }, {}},
      {"Free and as many rows again",
       [](rt::Queue<Row>& q) {
         q.Free();
         for (const char* text : {"a", "b", "c"}) {
           q.Buffer().text = text;
           q.Add();
         }
       },
       {"a", "b", "c"}},
      {"assigned a queue of the same count",
       [](rt::Queue<Row>& q) {
         rt::Queue<Row> other;
         for (const char* text : {"x", "y", "z"}) {
           other.Buffer().text = text;
           other.Add();
         }
         q = other;
       },
       {"x", "y", "z"}},
  };
  for (const auto& c : cases) {
    rt::Queue<Row> rows = queue;
    rt::Window window(TwoLists());
    window.BindList(Tree, rows, TreeRow);
    window.Open();
    const auto before = Redrawn(window, Tree);
    c.change(rows);
    const auto after = Redrawn(window, Tree);
    EXPECT_EQ(RowTexts(after), c.shown) << c.what;
    EXPECT_EQ(RowTexts(before), (std::vector<std::string>{"Evaluacion", "Planes", "Consultas"})) << c.what;
  }
}

// A source that reports no version is read again at every redraw.
TEST_F(ListRowsTest, ASourceWithoutAVersionIsReadAtEveryRedraw) {
  class Named final : public rt::ListSource {
   public:
    long RowCount() const override { return 1; }
    rt::ListRow RowAt(long) const override { return {.text = name}; }
    std::string name = "uno";
  };
  auto source = std::make_shared<Named>();
  rt::Window window(TwoLists());
  window.BindList(Flat, source);
  window.Open();
  EXPECT_EQ(RowTexts(Redrawn(window, Flat)), std::vector<std::string>{"uno"});
  source->name = "dos";
  EXPECT_EQ(RowTexts(Redrawn(window, Flat)), std::vector<std::string>{"dos"});
}

TEST_F(ListRowsTest, AListBoundAgainShowsItsNewSource) {
  rt::Queue<Row> other;
  for (const char* text : {"x", "y", "z"}) {
    other.Buffer().text = text;
    other.Add();
  }
  rt::Window window(TwoLists());
  window.BindList(Tree, queue, TreeRow);
  window.Open();
  Redrawn(window, Tree);
  window.BindList(Tree, other, TreeRow);
  EXPECT_EQ(RowTexts(Redrawn(window, Tree)), (std::vector<std::string>{"x", "y", "z"}));
}

// A source of fixed texts that reports the version it was given.
class Versioned final : public rt::ListSource {
 public:
  Versioned(std::vector<std::string> texts, std::uint64_t version) : texts_(std::move(texts)), version_(version) {}
  long RowCount() const override { return static_cast<long>(texts_.size()); }
  rt::ListRow RowAt(long position) const override { return {.text = texts_[static_cast<std::size_t>(position - 1)]}; }
  std::optional<std::uint64_t> Version() const override { return version_; }

 private:
  std::vector<std::string> texts_;
  std::uint64_t version_;
};

// Another source is read afresh even when it reports the version and the count of the one before;
// a list whose source is taken away shows no rows, and its keys find none.
TEST_F(ListRowsTest, AnotherSourceOrNoneReplacesTheRowsReadBefore) {
  constexpr rt::EventCode Behind = 1024;
  rt::Window window(TwoLists());
  window.BindList(Flat, std::make_shared<Versioned>(std::vector<std::string>{"uno", "dos"}, 7));
  window.Open();
  ASSERT_TRUE(testsupport::NextEvent(window, "the opening"));
  EXPECT_EQ(RowTexts(Redrawn(window, Flat)), (std::vector<std::string>{"uno", "dos"}));
  window.BindList(Flat, std::make_shared<Versioned>(std::vector<std::string>{"tres", "cuatro"}, 7));
  EXPECT_EQ(RowTexts(Redrawn(window, Flat)), (std::vector<std::string>{"tres", "cuatro"}));

  window.BindList(Flat, nullptr);
  EXPECT_EQ(RowTexts(Redrawn(window, Flat)), std::vector<std::string>{});
  for (rt::KeyCode key : {rt::Key::Down, rt::Key::End, rt::KeyCode{'T'}}) {
    display->KeyOn(window.Id(), Flat, key);
    window.Post(Behind);
    ASSERT_TRUE(testsupport::NextEvent(window, "event Behind"));
    EXPECT_EQ(window.CurrentEvent(), Behind) << key;
    EXPECT_EQ(window.SelectedRow(Flat), 0) << key;
  }
}

// Down from the first row passes over the rows of a collapsed node, as the queue stands now.
TEST_F(ListRowsTest, KeysOnATreeFollowTheQueueAsItStandsNow) {
  constexpr rt::EventCode Behind = 1024;
  rt::Window window(TwoLists());
  window.BindList(Tree, queue, TreeRow);
  window.Open();
  ASSERT_TRUE(testsupport::NextEvent(window, "the open event"));  // the snapshot shows "Evaluacion" collapsed
  window.Select(Tree, 1);
  window.Redraw();  // the rows are read now; the changes below publish nothing
  SetLevel(1, 1);  // expanded: "Planes" shows under it
  display->KeyOn(window.Id(), Tree, rt::Key::Down);
  window.Post(Behind);  // a dropped key must not leave the test waiting
  ASSERT_TRUE(testsupport::NextEvent(window, "event NewSelection"));
  ASSERT_EQ(window.CurrentEvent(), rt::Event::NewSelection);  // else the wait below would find no event
  EXPECT_EQ(window.CurrentRow(), 2);
  ASSERT_TRUE(testsupport::NextEvent(window, "event Behind"));
  ASSERT_EQ(window.CurrentEvent(), Behind);

  SetLevel(1, -1);  // collapsed again: Down goes to "Consultas"
  display->KeyOn(window.Id(), Tree, rt::Key::Down);
  window.Post(Behind);
  ASSERT_TRUE(testsupport::NextEvent(window, "event NewSelection"));
  EXPECT_EQ(window.CurrentEvent(), rt::Event::NewSelection);
  EXPECT_EQ(window.CurrentRow(), 3);
}

// A node that closes over the highlighted row takes the highlight and the procedure hears a new
// selection of it; keys go on from the node. A row highlighted while hidden waits for its node to
// open instead.
TEST_F(ListRowsTest, ANodeThatClosesOverTheHighlightTakesIt) {
  constexpr rt::EventCode Behind = 1024;
  Add("Resultados", 2);  // "Evaluacion" 1, "Planes" 2, "Consultas" 3, "Resultados" 4, "Detalle" 5
  Add("Detalle", 3);
  rt::Window window(TwoLists());
  window.BindList(Tree, queue, TreeRow);
  window.Open();
  ASSERT_TRUE(testsupport::NextEvent(window, "the opening"));
  SetLevel(1, 1);
  SetLevel(3, 1);
  window.Select(Tree, 4);
  ASSERT_EQ(HighlightShown(window), 4);

  SetLevel(3, -1);  // "Consultas" closes over "Resultados"
  EXPECT_EQ(HighlightShown(window), 3);
  EXPECT_EQ(window.SelectedRow(Tree), 3);
  window.Post(Behind);
  ASSERT_TRUE(testsupport::NextEvent(window, "event NewSelection"));
  ASSERT_EQ(window.CurrentEvent(), rt::Event::NewSelection);
  EXPECT_EQ(window.CurrentField(), Tree);
  EXPECT_EQ(window.CurrentRow(), 3);
  ASSERT_TRUE(testsupport::NextEvent(window, "event Behind"));
  ASSERT_EQ(window.CurrentEvent(), Behind);
  // Up from the node is the row above it that shows, not the node itself.
  display->KeyOn(window.Id(), Tree, rt::Key::Up);
  window.Post(Behind);
  ASSERT_TRUE(testsupport::NextEvent(window, "event NewSelection"));
  ASSERT_EQ(window.CurrentEvent(), rt::Event::NewSelection);
  EXPECT_EQ(window.CurrentRow(), 2);
  ASSERT_TRUE(testsupport::NextEvent(window, "event Behind"));
  ASSERT_EQ(window.CurrentEvent(), Behind);

  // Highlighted while hidden: the node is asked to open, the highlight stays.
  window.Select(Tree, 4);
  EXPECT_EQ(HighlightShown(window), 4);
  window.Post(Behind);
  ASSERT_TRUE(testsupport::NextEvent(window, "event ExpandNode"));
  ASSERT_EQ(window.CurrentEvent(), rt::Event::ExpandNode);
  EXPECT_EQ(window.CurrentRow(), 3);
  ASSERT_TRUE(testsupport::NextEvent(window, "event Behind"));
  EXPECT_EQ(window.CurrentEvent(), Behind);
  EXPECT_EQ(window.SelectedRow(Tree), 4);

  // Two closed nodes over it: the outer one, the one that shows, takes it.
  SetLevel(3, 1);
  window.Select(Tree, 5);
  ASSERT_EQ(HighlightShown(window), 5);
  SetLevel(4, -2);
  SetLevel(3, -1);
  EXPECT_EQ(HighlightShown(window), 3);

  // Closed one after the other, a redraw between: the highlight climbs from node to node.
  SetLevel(3, 1);
  SetLevel(4, 2);
  window.Select(Tree, 5);
  ASSERT_EQ(HighlightShown(window), 5);
  SetLevel(4, -2);  // "Resultados" closes over "Detalle"
  EXPECT_EQ(HighlightShown(window), 4);
  SetLevel(3, -1);  // then "Consultas" over "Resultados"
  EXPECT_EQ(HighlightShown(window), 3);

  // The first row closing over its child takes the highlight as well.
  SetLevel(1, 1);
  window.Select(Tree, 2);
  ASSERT_EQ(HighlightShown(window), 2);
  SetLevel(1, -1);
  EXPECT_EQ(HighlightShown(window), 1);
  EXPECT_EQ(window.SelectedRow(Tree), 1);

  // Shown, then no highlight, then the same row again while hidden: it waits for its node.
  SetLevel(1, 1);
  window.Select(Tree, 2);
  ASSERT_EQ(HighlightShown(window), 2);
  window.SetSelectedRow(Tree, 0);
  window.Redraw();
  SetLevel(1, -1);
  window.Select(Tree, 2);
  EXPECT_EQ(HighlightShown(window), 2);
}

TEST(RowList, ActsAsTheVectorItHolds) {
  const std::vector<rt::ListRow> rows{{.text = "uno"}, {.text = "dos", .level = -2}};
  rt::RowList list = rows;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_FALSE(list.empty());
  EXPECT_EQ(list.front().text, "uno");
  EXPECT_EQ(list.back().level, -2);
  EXPECT_EQ(list[1].text, "dos");
  EXPECT_EQ(list.Rows(), rows);
  EXPECT_TRUE(list == rows);

  const rt::RowList copy = list;
  EXPECT_TRUE(copy.SharesRowsWith(list));
  EXPECT_EQ(copy, list);
  EXPECT_EQ(copy, (rt::RowList{{.text = "uno"}, {.text = "dos", .level = -2}}));

  list = {rt::ListRow{.text = "otro"}};
  EXPECT_EQ(RowTexts(list), std::vector<std::string>{"otro"});
  EXPECT_EQ(RowTexts(copy), (std::vector<std::string>{"uno", "dos"}));  // a copy never follows

  const rt::RowList none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.begin(), none.end());
  EXPECT_EQ(none, rt::RowList(std::vector<rt::ListRow>{}));
  EXPECT_FALSE(none == copy);
}

}  // namespace
