// The window model. A window belongs to the thread that prepares it: only that thread touches it,
// and its events are handled there, one at a time, by the window's own loop (NextEvent). After
// each change it publishes a snapshot of itself to the display.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/events.h"
#include "runtime/layout.h"
#include "runtime/queue.h"
#include "runtime/snapshot.h"
#include "runtime/text.h"

namespace rt {

constexpr FieldNo AllFields = -1;

// What a list control shows: rows read on the owning thread whenever the window is redrawn.
class ListSource {
 public:
  virtual ~ListSource() = default;
  virtual long RowCount() const = 0;
  virtual ListRow RowAt(long position) const = 0;  // 1-based
  // A count that grows whenever a row could read differently; none when unknown. While it and
  // the row count stand, a redraw reuses the rows it read last. Unknown: every redraw reads again.
  virtual std::optional<std::uint64_t> Version() const { return std::nullopt; }
};

// A queue's rows through a format that depends on the record alone: the queue's modification
// count is the list's version.
template <class Record>
class QueueListSource final : public ListSource {
 public:
  using Format = std::function<ListRow(const Record&)>;
  QueueListSource(const Queue<Record>& queue, Format format) : queue_(queue), format_(std::move(format)) {}
  long RowCount() const override { return queue_.Records(); }
  ListRow RowAt(long position) const override { return format_(queue_.At(position)); }
  std::optional<std::uint64_t> Version() const override { return queue_.Version(); }

 private:
  const Queue<Record>& queue_;
  Format format_;
};

// How a control reads and writes the variable it is bound to, as text.
struct VariableBinding {
  std::function<std::string()> read;
  std::function<void(std::string_view)> write;
};

class Window {
 public:
  explicit Window(WindowLayout layout);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // --- variables bound to controls
  void Bind(FieldNo field, VariableBinding binding);
  template <std::size_t N>
  void BindText(FieldNo field, String<N>& variable) {
    Bind(field, {[&variable] { return std::string(variable.Clipped()); },
                 [&variable](std::string_view v) { variable = v; }});
  }
  template <std::size_t N>
  void BindText(FieldNo field, CString<N>& variable) {
    Bind(field, {[&variable] { return std::string(variable.View()); },
                 [&variable](std::string_view v) { variable = v; }});
  }
  // A check box: 1 when checked, 0 when not.
  void BindCheck(FieldNo field, std::uint8_t& variable);
  void BindList(FieldNo field, std::shared_ptr<const ListSource> rows);
  template <class Record, class Format>
  void BindList(FieldNo field, const Queue<Record>& queue, Format format) {
    BindList(field, std::make_shared<QueueListSource<Record>>(queue, std::move(format)));
  }

  // --- lifetime
  void Open(WindowId owner = 0);
  // Closes the window: the display drops it and NextEvent returns false from now on. A window
  // destroyed while open closes too, on whichever thread it is destroyed.
  void Close();
  // Getters that read what the owner changes check the owning thread, as the setters do. IsOpen,
  // Id, Thread, Layout, HasField and FieldByName may be read from any thread: IsOpen is atomic and
  // the rest never change after the window is made.
  bool IsOpen() const noexcept;
  WindowId Id() const noexcept;
  ThreadNumber Thread() const noexcept;
  const WindowLayout& Layout() const noexcept;
  bool HasField(FieldNo field) const noexcept;
  FieldNo FieldByName(std::string_view name) const noexcept;  // 0 when there is none

  // --- properties; field 0 is the window itself
  void SetText(FieldNo field, std::string_view text);
  std::string Text(FieldNo field) const;
  void SetHidden(FieldNo field, bool hidden);
  bool Hidden(FieldNo field) const;
  void SetDisabled(FieldNo field, bool disabled);
  bool Disabled(FieldNo field) const;
  void SetSelectedRow(FieldNo list, long row);
  long SelectedRow(FieldNo list) const;
  Rect Position(FieldNo field) const;
  void SetSize(FieldNo field, int width, int height);
  // Numbered settings that carry no fixed role: kept, shown in the snapshot, read back.
  void SetSetting(FieldNo field, int setting, long value);
  long Setting(FieldNo field, int setting) const;
  // The screen value of a control: an entry's text, a check box's "1" or "0".
  std::string ScreenValue(FieldNo field) const;
  // What a person and a screen reader call a control as it now stands (rt::SpokenName); empty for
  // the window itself and a field it does not have.
  std::string SpokenName(FieldNo field) const;

  // --- screen and variables
  // Takes the screen values into their variables.
  void Update(FieldNo field = AllFields);
  // Shows the variables on the screen and redraws.
  void Display(FieldNo field = AllFields);
  // Publishes a snapshot now.
  void Redraw();

  // --- keys and focus
  void Alert(KeyCode key);
  bool Alerted(KeyCode key) const;
  // Gives `field` the focus; for a list, highlights `row` when it is not 0.
  void Select(FieldNo field, long row = 0);
  FieldNo Focus() const;

  // --- events
  // Waits for this window's next event and applies the screen value it carries. Returns false
  // once the window is closed. Events posted to the thread (no window named) go to whichever of its
  // windows is active when they are taken; events posted to a window are dropped when it closes.
  // A key typed on a list (see Input::KeyOn) arrives as what it means there: Up and Down as a new
  // selection with the moved row, Enter as accepted with the highlighted row, Right and Left on a
  // tree node as ExpandNode and CollapseNode; an alerted key stays an alert key of the window.
  bool NextEvent();
  const EventRecord& Current() const;
  EventCode CurrentEvent() const;
  FieldNo CurrentField() const;
  KeyCode CurrentKey() const;
  // The row that the current event carries (a chosen, highlighted, expanded or collapsed row); 0
  // when it carries none.
  long CurrentRow() const;
  // Posts an event to this window, handled after the current one; dropped once it has closed.
  void Post(EventCode event, FieldNo field = 0);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The calling thread's active window (the newest of its open windows), or null when it has none:
// for an operation called on a window's own thread that looks at the window that called it.
Window* ActiveWindow();

// Opens `window` if needed and handles its events until the user closes it: with the close box, or
// with `closeButton` when one is given.
void RunUntilClosed(Window& window, FieldNo closeButton = 0);

}  // namespace rt
