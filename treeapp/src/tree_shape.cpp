// The shape of the tree: only the sign of each entry's level changes (positive shows the entry
// expanded, negative collapsed); its magnitude is the depth.
#include <cstdlib>

#include "treeapp/tree_app.h"

namespace TULVA::treeapp {

void TreeApp::ExpandAll() {
  const long n = MenuQueue.Records();
  for (LoopVars.I = 1; LoopVars.I <= n; ++LoopVars.I) {
    MenuQueue.Get(LoopVars.I);
    QPRC.LEVEL = std::abs(QPRC.LEVEL);
    MenuQueue.Put();
  }
}

void TreeApp::CollapseAll() {
  const long n = MenuQueue.Records();
  for (LoopVars.I = 1; LoopVars.I <= n; ++LoopVars.I) {
    std::int32_t next = 0;
    if (LoopVars.I < n) {
      MenuQueue.Get(LoopVars.I + 1);
      next = std::abs(QPRC.LEVEL);
    }
    MenuQueue.Get(LoopVars.I);
    const std::int32_t depth = std::abs(QPRC.LEVEL);
    QPRC.LEVEL = depth >= next ? depth : -depth;
    MenuQueue.Put();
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
