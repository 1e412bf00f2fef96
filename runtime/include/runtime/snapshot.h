// An immutable picture of a window as it stands after a redraw: what a display shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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
  // The fields of the row's record that tell it from rows of the same caption, by field name.
  std::vector<std::pair<std::string, std::string>> record;
  friend bool operator==(const ListRow&, const ListRow&) = default;
};

// The rows of a list in a snapshot: immutable, and shared between snapshots while the list's
// source stands unchanged, so that a redraw does not copy rows nobody changed.
class RowList {
 public:
  using value_type = ListRow;
  using size_type = std::size_t;
  using const_reference = const ListRow&;
  using reference = const_reference;
  using const_iterator = std::vector<ListRow>::const_iterator;
  using iterator = const_iterator;

  RowList() noexcept = default;
  RowList(std::vector<ListRow> rows)  // NOLINT: a snapshot's rows are given as a vector
      : rows_(rows.empty() ? nullptr : std::make_shared<const std::vector<ListRow>>(std::move(rows))) {}
  RowList(std::initializer_list<ListRow> rows) : RowList(std::vector<ListRow>(rows)) {}
  RowList& operator=(std::vector<ListRow> rows) { return *this = RowList(std::move(rows)); }
  RowList& operator=(std::initializer_list<ListRow> rows) { return *this = RowList(rows); }

  const std::vector<ListRow>& Rows() const noexcept { return rows_ ? *rows_ : Empty(); }
  operator const std::vector<ListRow>&() const noexcept { return Rows(); }  // NOLINT

  size_type size() const noexcept { return Rows().size(); }
  bool empty() const noexcept { return Rows().empty(); }
  const ListRow& operator[](size_type i) const noexcept { return Rows()[i]; }
  const ListRow& at(size_type i) const { return Rows().at(i); }
  const ListRow& front() const noexcept { return Rows().front(); }
  const ListRow& back() const noexcept { return Rows().back(); }
  const_iterator begin() const noexcept { return Rows().begin(); }
  const_iterator end() const noexcept { return Rows().end(); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }

  // Both hold the very same rows, not merely equal ones.
  bool SharesRowsWith(const RowList& other) const noexcept { return rows_ == other.rows_; }

  friend bool operator==(const RowList& a, const RowList& b) { return a.rows_ == b.rows_ || a.Rows() == b.Rows(); }
  friend bool operator==(const RowList& a, const std::vector<ListRow>& b) { return a.Rows() == b; }

 private:
  static const std::vector<ListRow>& Empty() noexcept {
    static const std::vector<ListRow> none;
    return none;
  }
  std::shared_ptr<const std::vector<ListRow>> rows_;
};

using Settings = std::map<int, long>;

struct ControlSnapshot {
  ControlLayout layout;  // as prepared; `layout.at` is the current place and size
  std::string text;      // caption or label as it now stands
  std::string value;     // screen value: an entry's text, a check box's "1" or "0"
  bool hidden = false;
  bool disabled = false;
  long selectedRow = 0;  // lists: 1-based highlighted row, 0 none
  long topRow = 0;       // lists: the row that shows at the top of the list, 0 when none shows
  RowList rows;
  std::vector<ListColumn> columns;  // lists: `layout.format` parsed
  Settings settings;
};

// What a person and a screen reader call a control: its text without an accelerator's "&" (for a
// list, its column headers, else their descriptions; an entry's or a sheet's text is no name),
// else its tip, else its status-bar message.
std::string SpokenName(const ControlLayout& layout, const std::string& text, const std::vector<ListColumn>& columns);
inline std::string SpokenName(const ControlSnapshot& control) {
  return SpokenName(control.layout, control.text, control.columns);
}

struct WindowSnapshot {
  WindowId id = 0;
  ThreadNumber thread = 0;
  WindowId owner = 0;
  std::uint64_t version = 0;  // grows with every snapshot of this window
  // The number of the last input from a display that the window has taken: a display knows from
  // it whether the picture already answers what it sent (see Input::Type).
  std::uint64_t inputTaken = 0;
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
