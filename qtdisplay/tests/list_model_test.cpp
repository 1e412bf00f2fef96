// The list's tree model: which row is whose child, what shows, and which changes keep the indexes.
#include <gtest/gtest.h>

#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <cstdint>

#include "list_view.h"

namespace qtdisplay::testing {
namespace {

std::vector<rt::ListRow> Rows(const std::vector<std::int32_t>& levels) {
  std::vector<rt::ListRow> rows;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    rows.push_back({.text = "fila " + std::to_string(i + 1), .level = levels[i]});
  }
  return rows;
}

std::vector<long> ParentsOf(const ListModel& model, std::size_t count) {
  std::vector<long> parents;
  for (std::size_t row = 1; row <= count; ++row) parents.push_back(model.ParentRow(static_cast<long>(row)));
  return parents;
}

std::vector<long> ShownOf(const ListModel& model) {
  std::vector<long> shown;
  for (const auto& item : model.Items()) shown.push_back(item.shown.row);
  return shown;
}

TEST(ListModel, ARowsParentIsTheNearestShallowerRowBeforeIt) {
  const struct {
    const char* name;
    bool tree;
    std::vector<std::int32_t> levels;
    std::vector<long> parents;  // 0: the top level
    std::vector<long> shown;
  } cases[] = {
      {"lista plana", false, {1, -2, 3}, {0, 0, 0}, {1, 2, 3}},
      {"ramas abiertas y cerradas", true, {1, -2, 3, 2, -1, 2, 1}, {0, 1, 2, 1, 0, 5, 0}, {1, 2, 4, 5, 7}},
      {"un salto de dos niveles", true, {1, 3, 2}, {0, 1, 1}, {1, 2, 3}},
      {"nivel 0 y el menor nivel", true, {0, INT32_MIN, 2}, {0, 1, 1}, {1, 2, 3}},
      {"la primera fila mas honda", true, {2, 1, -3}, {0, 0, 2}, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListModel model;
    model.SetRows(Rows(c.levels), c.tree);
    EXPECT_EQ(ParentsOf(model, c.levels.size()), c.parents);
    EXPECT_EQ(ShownOf(model), c.shown);
    // The Qt model says the same: each index's parent and row under it.
    for (std::size_t row = 1; row <= c.levels.size(); ++row) {
      const QModelIndex index = model.IndexOfRow(static_cast<long>(row));
      const long parent = c.parents[row - 1];
      EXPECT_EQ(index.parent(), parent == 0 ? QModelIndex() : model.IndexOfRow(parent)) << "fila " << row;
      EXPECT_EQ(model.index(index.row(), 0, index.parent()), index) << "fila " << row;
      EXPECT_EQ(index.data(RowNumberRole).toLongLong(), static_cast<long long>(row));
    }
  }
}

// Opening a node changes only the sign of its level: every index stays, and the node's data says
// it is open. Another row makes a new shape, and the view starts again from it.
TEST(ListModel, OpeningANodeKeepsTheIndexesAndANewShapeResets) {
  ListModel model;
  model.SetRows(Rows({-1, 2, 1}), true);
  QPersistentModelIndex child(model.IndexOfRow(2));
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

  EXPECT_TRUE(model.SetRows(Rows({1, 2, 1}), true));
  EXPECT_EQ(resets.count(), 0);
  ASSERT_EQ(changes.count(), 1);
  EXPECT_EQ(changes.at(0).at(0).value<QModelIndex>(), model.IndexOfRow(1));
  EXPECT_TRUE(child.isValid());
  EXPECT_EQ(QModelIndex(child), model.IndexOfRow(2));
  EXPECT_TRUE(model.IndexOfRow(1).data(ExpandedRole).toBool());
  EXPECT_EQ(ShownOf(model), (std::vector<long>{1, 2, 3}));

  EXPECT_FALSE(model.SetRows(Rows({1, 2, 2, 1}), true));
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(model.ChildRows(1), (std::vector<long>{2, 3}));
}

}  // namespace
}  // namespace qtdisplay::testing
