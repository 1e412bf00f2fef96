/*
 * Builds a control's spoken name from its layout, text and columns, and finds a snapshot's
 * controls by number or by name, the first match winning.
 */
#include "runtime/snapshot.h"

#include "runtime/text.h"

namespace rt {

std::string SpokenName(const ControlLayout& layout, const std::string& text, const std::vector<ListColumn>& columns) {
  std::string name;
  if (layout.kind == ControlKind::List) {
    std::string headers, descriptions;
    for (const auto& column : columns) {
      if (!column.header.empty()) headers += (headers.empty() ? "" : ", ") + column.header;
      if (!column.description.empty()) descriptions += (descriptions.empty() ? "" : ", ") + column.description;
    }
    // One non-empty header is enough to leave out every description.
    name = headers.empty() ? descriptions : headers;
  } else if (layout.kind != ControlKind::Entry && layout.kind != ControlKind::Sheet) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Drops the '&' and keeps what follows unexamined, so "&&" gives "&"; a trailing '&' stays.
      if (text[i] == '&' && i + 1 < text.size()) ++i;
      name += text[i];
    }
  }
  // Entry and Sheet arrive here with an empty name, so their text is not spoken, only the tip or
  // else the message.
  if (name.empty()) name = layout.tip;
  if (name.empty()) name = layout.message;
  return name;
}

const ControlSnapshot* WindowSnapshot::Control(FieldNo no) const {
  for (const auto& control : controls) {
    if (control.layout.no == no) return &control;
  }
  return nullptr;
}

const ControlSnapshot* WindowSnapshot::Control(const std::string& name) const {
  // A blank name names no control, even one prepared without a name.
  if (Clip(name).empty()) return nullptr;
  for (const auto& control : controls) {
    if (SameName(control.layout.name, name)) return &control;
  }
  return nullptr;
}

}  // namespace rt
