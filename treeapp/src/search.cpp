// The search box: the next entry after the highlighted one whose caption contains the search text,
// or in exact mode equals it; at the end, an offer to go on from the top.
#include <string>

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
  const std::string find = rt::Upper(LOC.FIND.Clipped());
  for (; LoopVars.Row <= n; ++LoopVars.Row) {
    MenuQueue.Get(LoopVars.Row);
    const std::string text = rt::Upper(QPRC.TEXTO.Clipped());
    if (LOC.EXACT != 0) {
      if (find == text) LoopVars.Found = 1;
    } else {
      LoopVars.Found = static_cast<std::int32_t>(rt::InString(find, text));
    }
    if (LoopVars.Found != 0) break;
  }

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

  const std::string text = "'" + std::string(LOC.FIND.Clipped()) + "' not found.\r\n\r\nContinue search from beginning?";
  rt::Buttons answer = rt::Button::No;
  try {
    answer = rt::Message(text, "Search results", rt::Icon::Exclamation, rt::Button::Yes | rt::Button::No);
  } catch (const rt::NoAnswer&) {
    // Nobody could answer: as if No.
  }
  if (answer != rt::Button::Yes) return;
  window.Select(Field::List1, 1);
  SearchFromTop = true;
  rt::Post(rt::Event::Accepted, Field::loc_find);
}

}  // namespace TULVA::treeapp
