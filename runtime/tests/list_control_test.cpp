#include "runtime/list_control.h"

#include <gtest/gtest.h>

namespace rt {
namespace {

std::vector<ListRow> Levels(std::initializer_list<int> levels) {
  std::vector<ListRow> rows;
  for (int level : levels) rows.push_back({.text = "fila", .level = level});
  return rows;
}

struct TreeCase {
  const char* name;
  std::vector<int> levels;
  std::vector<ShownRow> shown;
};

// A level's magnitude is the depth; a negative level hides the deeper rows after it, up to the
// next row of the same or a lesser depth.
TEST(ShownRows, ATreeShowsWhatItsLevelsOpen) {
  const TreeCase cases[] = {
      {"todo abierto", {1, 2, 2, 1}, {{1, 1, true, true}, {2, 2, false, false}, {3, 2, false, false}, {4, 1, false, false}}},
      {"nodo cerrado", {-1, 2, 2, 1}, {{1, 1, true, false}, {4, 1, false, false}}},
      {"cerrado dentro de abierto", {1, -2, 3, 3, 2}, {{1, 1, true, true}, {2, 2, true, false}, {5, 2, false, false}}},
      {"abierto dentro de cerrado", {-1, 2, 3, 1}, {{1, 1, true, false}, {4, 1, false, false}}},
      {"hoja con nivel negativo", {1, -2, 2}, {{1, 1, true, true}, {2, 2, false, false}, {3, 2, false, false}}},
      {"todo cerrado", {-1, -2, -1, -2}, {{1, 1, true, false}, {3, 1, true, false}}},
      {"abierto tras cerrado", {-1, 2, 1, 2}, {{1, 1, true, false}, {3, 1, true, true}, {4, 2, false, false}}},
      {"nivel cero como primer nivel", {0, 2}, {{1, 1, true, true}, {2, 2, false, false}}},
      {"vacio", {}, {}},
  };
  for (const auto& c : cases) {
    std::vector<ListRow> rows;
    for (int level : c.levels) rows.push_back({.text = "fila", .level = level});
    EXPECT_EQ(ShownRows(rows, true), c.shown) << c.name;
  }
}

TEST(ShownRows, AFlatListShowsEveryRow) {
  const auto shown = ShownRows(Levels({-1, 2, -3}), false);
  ASSERT_EQ(shown.size(), 3u);
  for (long i = 0; i < 3; ++i) EXPECT_EQ(shown[static_cast<std::size_t>(i)], (ShownRow{i + 1, 1, false, false}));
}

// The parent is the nearest row above of a lesser depth; a top-level row and a row outside the
// list have none.
TEST(ParentRow, IsTheNearestRowAboveOfALesserDepth) {
  const auto rows = Levels({1, 2, -3, 3, 2, 1});
  const long parents[] = {0, 1, 2, 2, 1, 0};
  for (long row = 1; row <= 6; ++row) EXPECT_EQ(ParentRow(rows, row), parents[row - 1]) << row;
  EXPECT_EQ(ParentRow(rows, 0), 0);
  EXPECT_EQ(ParentRow(rows, 7), 0);
  EXPECT_EQ(ParentRow({}, 1), 0);
  // A list that starts deeper than the top: its first rows have no parent, and the search for one
  // stops at the first row.
  const auto deep = Levels({2, 3, 2, 1, 2});
  const long deepParents[] = {0, 1, 0, 0, 4};
  for (long row = 1; row <= 5; ++row) EXPECT_EQ(ParentRow(deep, row), deepParents[row - 1]) << row;
}

}  // namespace
}  // namespace rt
