#include "list_control.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "runtime/display.h"
#include "runtime/keys.h"
#include "runtime/text.h"

namespace rt {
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
    if (depth > hideDeeperThan) continue;
    hideDeeperThan = INT_MAX;
    const bool children = i + 1 < rows.size() && RowDepth(rows[i + 1]) > depth;
    const bool collapsed = rows[i].level < 0;
    if (collapsed) hideDeeperThan = depth;
    shown.push_back({number, depth, children, children && !collapsed});
  }
  return shown;
}

long ParentRow(const std::vector<ListRow>& rows, long row) noexcept {
  if (row < 1 || row > static_cast<long>(rows.size())) return 0;
  const int depth = RowDepth(rows[static_cast<std::size_t>(row - 1)]);
  for (long up = row - 1; up >= 1 && depth > 1; --up) {
    if (RowDepth(rows[static_cast<std::size_t>(up - 1)]) < depth) return up;
  }
  return 0;
}

namespace detail {
namespace {

// The index in `shown` of the last row at or before `row`; -1 when there is none.
long ShownIndexAtOrBefore(const std::vector<ShownRow>& shown, long row) {
  auto after = std::upper_bound(shown.begin(), shown.end(), row,
                                [](long wanted, const ShownRow& item) { return wanted < item.row; });
  return static_cast<long>(after - shown.begin()) - 1;
}

// Whether the row's text, without its leading blanks and folded as a search folds, starts with `prefix`.
bool StartsWith(const ListRow& row, std::string_view prefix, std::string& folded) {
  const auto start = row.text.find_first_not_of(' ');
  if (start == std::string::npos) return false;
  SearchFoldInto(std::string_view(row.text).substr(start), folded);
  return std::string_view(folded).substr(0, prefix.size()) == prefix;
}

}  // namespace

void ListControl::Bind(std::shared_ptr<const ListSource> rows) {
  source = std::move(rows);
  read = RowList{};
  readVersion.reset();
  readCount = -1;
}

const RowList& ListControl::CurrentRows() const {
  if (!source) {
    read = RowList{};
    return read;
  }
  const long count = source->RowCount();
  const auto version = source->Version();
  if (version && readVersion == version && readCount == count) return read;
  std::vector<ListRow> rows;
  rows.reserve(static_cast<std::size_t>(std::max(0L, count)));
  for (long row = 1; row <= count; ++row) rows.push_back(source->RowAt(row));
  read = std::move(rows);
  readVersion = version;
  readCount = count;
  return read;
}

const std::vector<ShownRow>& ListControl::Shown(bool tree) const {
  const RowList& rows = CurrentRows();
  if (!shownKnown || !shownFrom.SharesRowsWith(rows)) {
    shown = ShownRows(rows, tree);
    shownFrom = rows;
    shownKnown = true;
  }
  return shown;
}

// A key typed on a list, as a tree view's keyboard has it: Up, Down, PageUp, PageDown (by the
// rows the list shows), Home and End move the highlight over the rows that show, as a click does;
// Enter accepts the highlighted row as a double click does; on a tree node Right expands it or,
// expanded, goes to its first child, and Left collapses it or goes to its parent; letters and
// digits go to the next row whose text starts with them, those typed within TypeAheadInterval
// of each other making one prefix.
KeyUse ListControl::TakeKey(EventRecord& event, const ControlLayout& layout) {
  const auto& shown = Shown(layout.tree);
  const long at = selectedRow;
  const long last = static_cast<long>(shown.size()) - 1;
  // Where the highlight stands among the rows that show; a row inside a collapsed node stands
  // just after the node.
  const long here = ShownIndexAtOrBefore(shown, at);
  const bool onShownRow = here >= 0 && shown[static_cast<std::size_t>(here)].row == at;
  const long page = PageRows(layout.at.height);
  const auto moveTo = [&](long index) {
    if (last < 0) return KeyUse::Taken;
    index = std::clamp(index, 0L, last);
    const long row = shown[static_cast<std::size_t>(index)].row;
    if (row == at) return KeyUse::Taken;
    event.code = Event::NewSelection;
    event.input = row;
    return KeyUse::Event;
  };
  const bool none = at < 1 || here < 0;
  if (const char letter = Key::TypedCharacter(event.key)) return TypeAhead(event, layout.tree, letter);
  typed.clear();
  switch (event.key) {
    case Key::Down: return moveTo(none ? 0 : here + 1);
    case Key::Up: return moveTo(none ? 0 : onShownRow ? here - 1 : here);
    case Key::PageDown: return moveTo(none ? 0 : here + page);
    case Key::PageUp: return moveTo(none ? 0 : here - page);
    case Key::Home: return moveTo(0);
    case Key::End: return moveTo(last);
    case Key::Enter:
      if (at < 1 || at > RowCount()) return KeyUse::Taken;
      event.code = Event::Accepted;
      event.input = at;
      return KeyUse::Event;
    case Key::Right:
    case Key::Left: {
      if (!layout.tree) return KeyUse::NotTaken;
      if (!onShownRow) return KeyUse::Taken;
      const ShownRow& row = shown[static_cast<std::size_t>(here)];
      if (event.key == Key::Right) {
        if (!row.children) return KeyUse::Taken;
        if (row.expanded) return moveTo(here + 1);
        event.code = Event::ExpandNode;
        event.input = at;
        return KeyUse::Event;
      }
      if (row.expanded) {
        event.code = Event::CollapseNode;
        event.input = at;
        return KeyUse::Event;
      }
      // A shown row's parent shows too.
      const long parent = ParentRow(CurrentRows(), at);
      return parent < 1 ? KeyUse::Taken : moveTo(ShownIndexAtOrBefore(shown, parent));
    }
    default:
      return KeyUse::NotTaken;
  }
}

KeyUse ListControl::TypeAhead(EventRecord& event, bool tree, char letter) {
  const auto when = event.typed;
  if (typed.empty() || when < typedAt || when - typedAt > TypeAheadInterval) typed.clear();
  typed += letter;
  typedAt = when;
  const auto& shown = Shown(tree);
  if (shown.empty()) return KeyUse::Taken;
  const RowList& rows = CurrentRows();
  const long count = static_cast<long>(shown.size());
  const long here = ShownIndexAtOrBefore(shown, selectedRow);
  // A first letter looks from the next row on; a longer prefix from the highlighted row, which
  // it may still fit. Past the last row it goes on from the first.
  long from = typed.size() == 1 || here < 0 ? here + 1 : here;
  std::string folded;
  for (long step = 0; step < count; ++step) {
    const ShownRow& candidate = shown[static_cast<std::size_t>((from + step) % count)];
    if (!StartsWith(rows[static_cast<std::size_t>(candidate.row - 1)], typed, folded)) continue;
    if (candidate.row == selectedRow) return KeyUse::Taken;
    event.code = Event::NewSelection;
    event.input = candidate.row;
    return KeyUse::Event;
  }
  return KeyUse::Taken;
}

// The highlight moves to `row`: a list one row high scrolls it to its top.
void ListControl::Highlight(long row, const ControlLayout& layout) {
  selectedRow = row;
  if (row >= 1 && PageRows(layout.at.height) == 1) top = row;
}

// A tree list shows its highlighted row: the collapsed nodes that hold the row, outermost first,
// for the window's procedure to expand with the node events a click gives.
std::vector<long> ListControl::Reveal(const ControlLayout& layout) const {
  if (!layout.tree || selectedRow < 1) return {};
  const RowList& rows = CurrentRows();
  if (selectedRow > static_cast<long>(rows.size())) return {};
  std::vector<long> collapsed;
  for (long row = ParentRow(rows, selectedRow); row >= 1; row = ParentRow(rows, row)) {
    if (rows[static_cast<std::size_t>(row - 1)].level < 0) collapsed.push_back(row);
  }
  return {collapsed.rbegin(), collapsed.rend()};
}

// The row at the top of a list as it shows now: the row placed there, or the one before it that
// shows, moved as little as keeps the highlighted row in view and the last page full.
long ListControl::TopRow(const ControlLayout& layout) {
  const auto& shown = Shown(layout.tree);
  if (shown.empty()) return 0;
  const long page = PageRows(layout.at.height);
  long first = std::max(0L, ShownIndexAtOrBefore(shown, top));
  const long selected = ShownIndexAtOrBefore(shown, selectedRow);
  const bool selectedShows = selected >= 0 && shown[static_cast<std::size_t>(selected)].row == selectedRow;
  if (selectedShows) {
    if (selected < first) first = selected;
    if (selected >= first + page) first = selected - page + 1;
  }
  first = std::min(first, std::max(0L, static_cast<long>(shown.size()) - page));
  // While the highlighted row waits for its nodes to open, the place asked for stands.
  if (selectedShows || selectedRow < 1) top = shown[static_cast<std::size_t>(first)].row;
  return shown[static_cast<std::size_t>(first)].row;
}

// A node that closed over the highlighted row takes the highlight, as in a tree view: the node,
// for the procedure to hear of as of any new selection; 0 when none did. A row highlighted while
// hidden is waiting for its nodes to open (Reveal) and keeps the highlight.
long ListControl::FollowClosedNode(const ControlLayout& layout) {
  if (!layout.tree || selectedRow < 1) {
    highlightShown = 0;
    return 0;
  }
  const auto& shown = Shown(layout.tree);
  const long here = ShownIndexAtOrBefore(shown, selectedRow);
  const bool shows = here >= 0 && shown[static_cast<std::size_t>(here)].row == selectedRow;
  if (!shows && here >= 0 && highlightShown == selectedRow) {
    const long node = shown[static_cast<std::size_t>(here)].row;
    selectedRow = node;
    highlightShown = node;
    return node;
  }
  highlightShown = shows ? selectedRow : 0;
  return 0;
}

}  // namespace detail
}  // namespace rt
