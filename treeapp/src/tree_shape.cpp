// The shape of the tree: only the sign of each entry's level changes (positive shows the entry
// expanded, negative collapsed); its magnitude is the depth.
#include <cstdlib>

#include "treeapp/tree_app.h"

namespace TULVA::treeapp {

void TreeApp::ExpandAll() {
  // In place: a row is hundreds of bytes, and only the sign of its level changes.
  const long n = MenuQueue.Records();
  for (LoopVars.I = 1; LoopVars.I <= n; ++LoopVars.I) {
    MenuQueue.Update(LoopVars.I, [](MenuEntry& row) { row.LEVEL = std::abs(row.LEVEL); });
  }
  if (n > 0) MenuQueue.Get(n);  // the buffer ends on the last row, as a read-and-write loop leaves it
}

void TreeApp::CollapseAll() {
  const long n = MenuQueue.Records();
  for (LoopVars.I = 1; LoopVars.I <= n; ++LoopVars.I) {
    const std::int32_t next = LoopVars.I < n ? std::abs(MenuQueue.At(LoopVars.I + 1).LEVEL) : 0;
    MenuQueue.Update(LoopVars.I, [next](MenuEntry& row) {
      const std::int32_t depth = std::abs(row.LEVEL);
      row.LEVEL = depth >= next ? depth : -depth;
    });
  }
  RowIndex = 1;
  MenuQueue.Get(1);
  Redraw();
}

bool TreeApp::SetNodeExpanded(long row, bool expanded) {
  if (row < 1 || row >= MenuQueue.Records()) return false;  // the last row has no children
  MenuQueue.Get(row + 1);
  const std::int32_t next = std::abs(QPRC.LEVEL);
  MenuQueue.Get(row);
  const std::int32_t depth = std::abs(QPRC.LEVEL);
  if (next <= depth) return false;
  const std::int32_t level = expanded ? depth : -depth;
  if (level == QPRC.LEVEL) return false;
  QPRC.LEVEL = level;
  MenuQueue.Put();
  RowIndex = static_cast<std::int32_t>(row);
  Redraw();
  return true;
}

}  // namespace TULVA::treeapp
