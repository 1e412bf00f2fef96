// The window "Tulva001" as the menu lays it out, and how its lists show a menu entry: one home
// for the menu and for whatever builds the same window without the menu (the benchmarks).
#pragma once

#include "runtime/layout.h"
#include "suite/menu_entry.h"

namespace TULVA::treeapp {

rt::WindowLayout TreeLayout();
// ?List1: the caption as a tree, with the row's colours, icon number and level, and the fields
// that tell apart entries of the same caption.
rt::ListRow TreeRow(const MenuEntry& entry);
// ?List2: the caption alone.
rt::ListRow FlatRow(const MenuEntry& entry);

}  // namespace TULVA::treeapp
