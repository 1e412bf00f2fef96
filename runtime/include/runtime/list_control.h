// Which rows of a list the screen shows, and how: the model of a list without any toolkit.
#pragma once

#include <vector>

#include "runtime/snapshot.h"

namespace rt {

struct ShownRow {
  long row = 0;           // 1-based position in the list's rows
  int depth = 1;          // tree lists: 1 for the top level; flat lists: 1
  bool children = false;  // tree lists: the next row is deeper
  bool expanded = false;  // tree lists: a node with children whose level is positive
  friend bool operator==(const ShownRow&, const ShownRow&) = default;
};

// The rows that show. In a tree the magnitude of a row's level is its depth (below 1 counts as 1)
// and a negative level collapses the row: the deeper rows after it, up to the next row of the
// same or a lesser depth, are hidden. A flat list shows every row.
std::vector<ShownRow> ShownRows(const std::vector<ListRow>& rows, bool tree);

// A tree row's depth: the magnitude of its level, at least 1.
int RowDepth(const ListRow& row) noexcept;

// A tree row's parent: the nearest row before it that is less deep; 0 for a row at the top.
long ParentRow(const std::vector<ListRow>& rows, long row) noexcept;

// How many rows a list `height` dialog units high shows: one text line is 8 units; at least one.
constexpr int RowHeightUnits = 8;
constexpr long PageRows(int height) noexcept { return height / RowHeightUnits > 1 ? height / RowHeightUnits : 1; }

}  // namespace rt
