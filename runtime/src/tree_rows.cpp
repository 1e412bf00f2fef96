/*
 * Works out which rows of a list show, treating a row's level as its tree depth and a negative
 * level as a collapsed node.
 */
#include "runtime/tree_rows.h"

#include <climits>
#include <cstdlib>

namespace rt {
// Level 0 counts as depth 1, and huge levels are capped.
int RowDepth(const ListRow& row) noexcept {
  const long depth = std::labs(static_cast<long>(row.level));
  return depth < 1 ? 1 : static_cast<int>(depth > INT_MAX / 2 ? INT_MAX / 2 : depth);
}

std::vector<ShownRow> ShownRows(const std::vector<ListRow>& rows, bool tree) {
  std::vector<ShownRow> shown;
  shown.reserve(rows.size());
  int hideDeeperThan = INT_MAX;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const long number = static_cast<long>(i) + 1;
    if (!tree) {
      shown.push_back({number, 1, false, false});
      continue;
    }
    const int depth = RowDepth(rows[i]);
    // Levels 1, -2, 3, 2 show rows 1, 2 and 4: row 2 hides what lies deeper than 2.
    if (depth > hideDeeperThan) continue;
    hideDeeperThan = INT_MAX;
    const bool children = i + 1 < rows.size() && RowDepth(rows[i + 1]) > depth;
    const bool collapsed = rows[i].level < 0;
    if (collapsed) hideDeeperThan = depth;
    shown.push_back({number, depth, children, children && !collapsed});
  }
  return shown;
}

}  // namespace rt
