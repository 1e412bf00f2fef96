// The help index of a menu as text: a line with the title and the procedure, then one line per
// entry (order, level, caption, procedure), tab-separated.
#pragma once

#include <string>
#include <string_view>

#include "runtime/queue.h"
#include "suite/menu_entry.h"

namespace miz {

// Reads the rows only, so the queue's buffer and position stay as they are.
std::string HelpIndexText(std::string_view procedure, std::string_view title, const rt::Queue<MenuEntry>& menu);

}  // namespace miz
