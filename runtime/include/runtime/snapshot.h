// An immutable picture of a window as it stands after a redraw: what a display shows.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/column_format.h"
#include "runtime/layout.h"

namespace rt {

// One row of a list as the list shows it.
struct ListRow {
  std::string text;
  Colour normalFg = NoColour;
  Colour normalBg = NoColour;
  Colour selectedFg = NoColour;
  Colour selectedBg = NoColour;
  std::int32_t icon = 0;
  std::int32_t level = 1;  // tree lists: magnitude = depth, negative = collapsed
  friend bool operator==(const ListRow&, const ListRow&) = default;
};

using Settings = std::map<int, long>;

struct ControlSnapshot {
  ControlLayout layout;  // as prepared; `layout.at` is the current place and size
  std::string text;      // caption or label as it now stands
  std::string value;     // screen value: an entry's text, a check box's "1" or "0"
  bool hidden = false;
  bool disabled = false;
  long selectedRow = 0;  // lists: 1-based highlighted row, 0 none
  std::vector<ListRow> rows;
  std::vector<ListColumn> columns;  // lists: `layout.format` parsed
  Settings settings;
};

struct WindowSnapshot {
  WindowId id = 0;
  ThreadNumber thread = 0;
  WindowId owner = 0;
  std::uint64_t version = 0;  // grows with every snapshot of this window
  std::string name;
  std::string caption;
  Rect at;
  Font font;
  Colour colour = NoColour;
  std::string icon;
  bool hidden = false;
  FieldNo focus = 0;
  std::vector<KeyCode> alerts;
  Settings settings;
  std::vector<ControlSnapshot> controls;

  const ControlSnapshot* Control(FieldNo no) const;
  const ControlSnapshot* Control(const std::string& name) const;
};

}  // namespace rt
