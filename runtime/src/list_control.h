// A list control's own state and keys: the rows it read, the rows that show, the highlight, the
// row at its top and the letters typed so far. The window that holds the list pushes the events
// these answers ask for.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/events.h"
#include "runtime/layout.h"
#include "runtime/list_control.h"
#include "runtime/window.h"

namespace rt::detail {

// What a list does with a key.
enum class KeyUse {
  NotTaken,  // not a key of this list
  Taken,     // the list's key, with nothing to do now (Down on the last row, Right on a leaf)
  Event,     // the event now says what the key means
};

struct ListControl {
  std::shared_ptr<const ListSource> source;
  long selectedRow = 0;
  // The rows last read from `source`, with the source's version and count at that time.
  mutable RowList read;
  mutable std::optional<std::uint64_t> readVersion;
  mutable long readCount = -1;
  // The rows that show, worked out from `shownFrom`, the rows read last.
  mutable std::vector<ShownRow> shown;
  mutable RowList shownFrom;
  mutable bool shownKnown = false;
  // The row placed at the top, kept while it lies inside a collapsed node, since the node is
  // about to open (see Reveal).
  long top = 1;
  // Tree lists: the highlighted row when the last snapshot showed it; 0 when it did not show.
  long highlightShown = 0;
  // Type-ahead: the letters typed so far and when the last one came.
  std::string typed;
  std::chrono::steady_clock::time_point typedAt{};

  void Bind(std::shared_ptr<const ListSource> rows);
  long RowCount() const { return source ? source->RowCount() : 0; }
  // The rows the list shows now: those read last while the source reports the same version and
  // count, otherwise read again.
  const RowList& CurrentRows() const;
  const std::vector<ShownRow>& Shown(bool tree) const;

  KeyUse TakeKey(EventRecord& event, const ControlLayout& layout);
  void Highlight(long row, const ControlLayout& layout);
  std::vector<long> Reveal(const ControlLayout& layout) const;
  long TopRow(const ControlLayout& layout);
  long FollowClosedNode(const ControlLayout& layout);

 private:
  KeyUse TypeAhead(EventRecord& event, bool tree, char letter);
};

}  // namespace rt::detail
