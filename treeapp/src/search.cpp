// The search box: the next entry after the highlighted one whose caption contains the search text,
// or in exact mode equals it, both compared without case and without accents; at the end, an offer
// to go on from the top.
#include <string>
#include <string_view>

#include "runtime/events.h"
#include "runtime/message.h"
#include "runtime/text.h"
#include "treeapp/tree_app.h"

namespace TULVA::treeapp {

void TreeApp::FindNextEntry() {
  rt::Window& window = *TreeWindowHandle;
  LoopVars.Found = 0;
  const long n = MenuQueue.Records();
  LoopVars.Row = static_cast<std::int32_t>(SearchFromTop ? 1 : window.SelectedRow(Field::List1) + 1);
  SearchFromTop = false;
  // Folded without case and without accents: the captions carry none, the people typing do.
  const std::string find = rt::SearchFold(LOC.FIND.Clipped());
  // Each caption is read in place and folded into one buffer; only the row the loop ends on is read
  // into the record buffer, so that the buffer and the row last read end as if every row had been.
  std::string text;
  text.reserve(decltype(QPRC.TEXTO)::Size());
  long examined = 0;
  // The row and the found flag live in locals while the loop runs and go to LoopVars after it.
  std::int32_t row = LoopVars.Row;
  std::int32_t found = 0;
  const bool exact = LOC.EXACT != 0;
  for (; row <= n; ++row) {
    examined = row;
    const MenuEntry* entry = &QPRC;
    if (row >= 1) {
      entry = &MenuQueue.At(row);
    } else {
      MenuQueue.Get(row);  // no such row: the buffer stands, as a read of it leaves it
    }
    // Folded whole, front to back, and clipped after: folding keeps every blank where it is, and
    // the row's memory is read in order.
    rt::SearchFoldInto(entry->TEXTO.View(), text);
    const std::string_view caption = rt::Clip(text);
    if (exact) {
      if (find == caption) found = 1;
    } else {
      found = static_cast<std::int32_t>(rt::InString(find, caption));
    }
    if (found != 0) break;
  }
  LoopVars.Row = row;
  LoopVars.Found = found;
  if (examined >= 1) MenuQueue.Get(examined);

  if (LoopVars.Row <= n) {
    // Shrunk to one row, the list scrolls the find to its top; grown back, it keeps that scroll.
    const rt::Rect list = window.Position(Field::List1);
    window.SetSize(Field::List1, list.width, 1);
    window.Select(Field::List1, LoopVars.Row);
    window.Redraw();
    window.SetSize(Field::List1, list.width, window.Position(0).height - list.y - 1);
    rt::Post(rt::Event::NewSelection, Field::List1);
    return;
  }

  const std::string prompt = "'" + std::string(LOC.FIND.Clipped()) + "' not found.\r\n\r\nContinue search from beginning?";
  rt::Buttons answer = rt::Button::No;
  try {
    answer = rt::Message(prompt, "Search results", rt::Icon::Exclamation, rt::Button::Yes | rt::Button::No);
  } catch (const rt::NoAnswer&) {
    // Nobody could answer: as if No.
  }
  if (answer != rt::Button::Yes) return;
  window.Select(Field::List1, 1);
  SearchFromTop = true;
  rt::Post(rt::Event::Accepted, Field::loc_find);
}

}  // namespace TULVA::treeapp
