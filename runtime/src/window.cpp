/*
 * Keeps the state of a window and its controls on the thread that created it, turns queued events
 * into changes of that state and hands copies of it to the display. NextEvent drives this: it
 * publishes what changed, waits on the thread's queue, applies the event it takes and leaves it as
 * the current one for the accessors. Display copies bound variables to the screen texts and Update
 * copies them back, while input writes through at once. Setters change the state and mark it
 * dirty, so the effect shows at the next publish. Open has to come first, since NextEvent returns
 * false on a window that is not open.
 */
#include "runtime/window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <unordered_map>

#include "runtime/column_format.h"
#include "runtime/display.h"
#include "list_control.h"
#include "thread_state.h"

namespace rt {
namespace {

using detail::KeyUse;
using detail::ListControl;

// Starts at 1 because 0 means "no window" in events. Atomic, as several threads may construct
// windows at once.
std::atomic<WindowId> nextWindowId{1};

// `text` is what SetText changes; `screen` is the value shown or typed, the one exchanged with the
// bound variable.
struct ControlState {
  ControlLayout layout;
  std::string text;
  std::string screen;
  bool hidden = false;
  bool disabled = false;
  Settings settings;
  // Either function may be empty, so each call tests it first.
  VariableBinding binding;
  ListControl list;
  std::vector<ListColumn> columns;  // the list format, parsed once
};

}  // namespace

// The thread's list of deferred snapshots holds a bare pointer to this object. A window is
// therefore deferred only while open, and both Close and the destructor take it out of the list.
struct Window::Impl final : detail::PendingSnapshot {
  WindowLayout layout;
  std::shared_ptr<detail::ThreadState> thread;
  WindowId id = nextWindowId.fetch_add(1);
  WindowId owner = 0;
  std::atomic<bool> open{false};
  std::string caption;
  Rect at;
  bool hidden = false;
  FieldNo focus = 0;
  std::vector<KeyCode> alerts;
  Settings settings;
  std::vector<ControlState> controls;
  // Field number to position in `controls`, which does not grow after construction, so pointers
  // from Find stay good.
  std::unordered_map<FieldNo, std::size_t> index;
  EventRecord current;
  bool dirty = true;
  std::uint64_t version = 0;
  std::uint64_t inputTaken = 0;

  // The state has no lock of its own; use by a single thread is what protects it.
  void CheckThread() const {
    if (detail::CurrentThread() != thread) throw std::logic_error("a window is used only by the thread that owns it");
  }
  ControlState* Find(FieldNo field) {
    auto it = index.find(field);
    return it == index.end() ? nullptr : &controls[it->second];
  }
  const ControlState* Find(FieldNo field) const { return const_cast<Impl*>(this)->Find(field); }

  // Whether the user can reach a control: it and every sheet or tab that holds it are shown and enabled.
  bool Reachable(FieldNo field) const {
    if (hidden) return false;
    // Climbs from the control through its parents to 0: for field 5 in tab 3 in sheet 2 it tests
    // 5, 3 and 2, and a hidden 3 makes 5 unreachable. The depth limit ends a chain of parents that
    // loops.
    for (int depth = 0; field != 0 && depth < MaxHolderDepth; ++depth) {
      const auto* control = Find(field);
      if (control == nullptr || control->hidden || control->disabled) return false;
      field = control->layout.parent;
    }
    return true;
  }

  long RowCount(const ControlState& control) const { return control.list.RowCount(); }

  // Applies the screen value that an input event carries; false when the event is to be dropped.
  bool Apply(EventRecord& event) {
    if (event.fromUser) {
      // Input waits in the queue, so its control may have been hidden or disabled since the user
      // touched it. A request to close still passes when the window is hidden.
      const bool unreachable = (event.field != 0 && !Reachable(event.field)) ||
                               (event.field == 0 && hidden && event.code != Event::CloseWindow);
      if (unreachable) {
        if (event.code == Event::AlertKey) NotTaken(event);
        return false;
      }
    }
    if (event.code == Event::AlertKey) {
      if (std::find(alerts.begin(), alerts.end(), event.key) != alerts.end()) {
        event.field = 0;  // an alerted key is the window's, whichever control has the focus
        return true;
      }
      auto* control = event.field != 0 ? Find(event.field) : nullptr;
      const bool list = control != nullptr && control->layout.kind == ControlKind::List;
      const KeyUse use = list ? control->list.TakeKey(event, control->layout) : KeyUse::NotTaken;
      if (use == KeyUse::NotTaken && event.fromUser) NotTaken(event);
      // Any result but Event ends the key here, and NextEvent moves on to the next event.
      if (use != KeyUse::Event) return false;
      // Translated: it applies below as the input it now is.
    }
    if (event.field == 0) {
      if (const auto* size = std::get_if<Size>(&event.input)) {
        at.width = size->width;
        at.height = size->height;
        dirty = true;
      }
      return true;
    }
    auto* control = Find(event.field);
    // User input for an unknown field is dropped, but an event the program posted passes, whatever
    // its field number.
    if (control == nullptr) return !event.fromUser;
    if (event.code == Event::ExpandNode || event.code == Event::CollapseNode) {
      // The procedure decides what a node does; the highlight stays where it is.
      const auto* row = std::get_if<long>(&event.input);
      // With 3 rows, nodes 1 to 3 pass while 0 and 4 are dropped, as is an event that carries no
      // row. Returning here keeps the row from the code below, which would highlight it.
      return control->layout.kind == ControlKind::List && control->layout.tree && row != nullptr && *row >= 1 &&
             *row <= RowCount(*control);
    }
    if (event.code == Event::Selected) {
      focus = event.field;
      dirty = true;
    }
    if (const auto* text = std::get_if<std::string>(&event.input)) {
      control->screen = *text;
      if (control->binding.write) control->binding.write(control->screen);
      dirty = true;
    } else if (const auto* value = std::get_if<long>(&event.input)) {
      if (control->layout.kind == ControlKind::List) {
        // Rows count from 1, and the list may have fewer rows now than when the input was made:
        // with 5 rows, 0 and 6 are dropped.
        if (*value < 1 || *value > RowCount(*control)) return false;
        Highlight(*control, *value);
        focus = event.field;
      } else {
        // A number for anything but a list is an on/off value; whatever is not 0 becomes "1", the
        // text BindCheck's writer compares with.
        control->screen = *value != 0 ? "1" : "0";
        if (control->binding.write) control->binding.write(control->screen);
      }
      dirty = true;
    }
    return true;
  }

  void NotTaken(const EventRecord& event) const {
    if (auto display = CurrentDisplay()) display->KeyNotTaken(id, event.field, event.key);
  }

  // The list's highlight moves to `row`: a list one row high scrolls it to its top, and a row
  // inside collapsed nodes has them opened.
  void Highlight(ControlState& control, long row) {
    control.list.Highlight(row, control.layout);
    // The queue drops events for a window that is not open, so there is no use in asking for nodes
    // to be opened yet.
    if (!open) return;
    for (const long node : control.list.Reveal(control.layout)) {
      thread->Push(EventRecord{.code = Event::ExpandNode, .field = control.layout.no, .window = id, .input = node});
    }
  }

  // A node that closed over the highlighted row takes the highlight; the procedure hears of it.
  void FollowClosedNode(ControlState& control) {
    // 0 means that the highlight did not have to move.
    if (const long node = control.list.FollowClosedNode(control.layout)) {
      thread->Push(EventRecord{.code = Event::NewSelection, .field = control.layout.no, .window = id, .input = node});
    }
  }

  // Copies the state, so the display never reads the live one. Closed nodes are followed first, so
  // that the copied selected row is already the corrected one; this can queue events, and each
  // call raises the version.
  std::shared_ptr<const WindowSnapshot> Snapshot() {
    for (auto& control : controls) {
      if (control.layout.kind == ControlKind::List) FollowClosedNode(control);
    }
    auto snapshot = std::make_shared<WindowSnapshot>();
    snapshot->id = id;
    snapshot->thread = thread->number;
    snapshot->owner = owner;
    snapshot->version = ++version;
    snapshot->inputTaken = inputTaken;
    snapshot->name = layout.name;
    snapshot->caption = caption;
    snapshot->at = at;
    snapshot->font = layout.font;
    snapshot->colour = layout.colour;
    snapshot->icon = layout.icon;
    snapshot->hidden = hidden;
    snapshot->focus = focus;
    snapshot->alerts = alerts;
    snapshot->settings = settings;
    snapshot->controls.reserve(controls.size());
    for (auto& control : controls) {
      ControlSnapshot& shot = snapshot->controls.emplace_back();
      shot.layout = control.layout;
      shot.text = control.text;
      // The value of a secret control stays out of the snapshot; its `text` is still copied.
      if (!control.layout.secret) shot.value = control.screen;
      shot.hidden = control.hidden;
      shot.disabled = control.disabled;
      shot.selectedRow = control.list.selectedRow;
      if (control.layout.kind == ControlKind::List) shot.topRow = control.list.TopRow(control.layout);
      shot.settings = control.settings;
      shot.columns = control.columns;
      if (control.list.source) shot.rows = control.list.CurrentRows();
    }
    return snapshot;
  }

  void Publish() {
    // Cleared before the copy is made, so a change during the copying stays marked for the next
    // publish.
    dirty = false;
    auto snapshot = Snapshot();
    if (auto display = CurrentDisplay()) display->Show(std::move(snapshot));
  }

  // On a thread that publishes per turn, the snapshot waits for the thread's next wait.
  void PublishOrDefer() {
    if (!open) return;
    if (!thread->perTurn) {
      Publish();
      return;
    }
    // PublishPending skips a clean window, so without this a Display or Redraw that follows no
    // other change would be lost.
    dirty = true;
    thread->Defer(this);
  }

  void PublishPending() override {
    if (open && dirty) Publish();
  }
};

Window::Window(WindowLayout layout) : impl_(std::make_unique<Impl>()) {
  auto& self = *impl_;
  self.thread = detail::CurrentThread();
  self.caption = layout.caption;
  self.at = layout.at;
  self.controls.reserve(layout.controls.size());
  for (const auto& control : layout.controls) {
    // If two controls share a number, the later one is found here, while loops over `controls`
    // still visit both.
    self.index[control.no] = self.controls.size();
    ControlState& state = self.controls.emplace_back();
    state.layout = control;
    state.text = control.text;
    if (control.kind == ControlKind::Check) state.screen = "0";
    if (control.kind == ControlKind::List && !control.format.empty()) {
      if (auto columns = ParseListFormat(control.format)) state.columns = std::move(*columns);
    }
  }
  // Moved last because the loop reads it. Later changes go to the copies above, so Layout() keeps
  // giving the initial values.
  self.layout = std::move(layout);
}

Window::~Window() {
  auto& self = *impl_;
  if (!self.open) return;
  if (detail::CurrentThread() == self.thread) {
    Close();
    return;
  }
  // Destroyed away from its thread: its owner can no longer reach it, so it leaves the thread's
  // windows, its queued events and the display.
  self.open = false;
  // Has to happen before the object is gone, as the thread would otherwise publish through a
  // dangling pointer.
  self.thread->Undefer(&self);
  detail::UnregisterWindow(self.id);
  self.thread->ForgetWindow(self.id);
  if (auto display = CurrentDisplay()) display->Closed(self.id);
}

void Window::Bind(FieldNo field, VariableBinding binding) {
  impl_->CheckThread();
  if (auto* control = impl_->Find(field)) control->binding = std::move(binding);
}

// Holds the variable by reference, so it must outlive the binding. A variable of 5 reads as "1",
// and writing that back stores 1; any text other than "1" stores 0.
void Window::BindCheck(FieldNo field, std::uint8_t& variable) {
  Bind(field, {[&variable] { return std::string(variable != 0 ? "1" : "0"); },
               [&variable](std::string_view v) { variable = v == "1" ? 1 : 0; }});
}

void Window::BindList(FieldNo field, std::shared_ptr<const ListSource> rows) {
  impl_->CheckThread();
  if (auto* control = impl_->Find(field)) control->list.Bind(std::move(rows));
}

void Window::Open(WindowId owner) {
  auto& self = *impl_;
  self.CheckThread();
  if (self.open) return;
  self.owner = owner;
  self.open = true;
  {
    // Added last, the window becomes the active one. This must precede the Push below, which drops
    // events for windows the thread does not list.
    std::lock_guard lock(self.thread->mutex);
    self.thread->windows.push_back(self.id);
    self.thread->objects.emplace_back(self.id, this);
  }
  detail::RegisterWindow(self.id, self.thread);
  self.thread->Push(EventRecord{.code = Event::OpenWindow, .window = self.id});
  // A window is on the display once Open returns; what follows in the turn waits for its end.
  for (auto& control : self.controls) {
    if (control.binding.read) control.screen = control.binding.read();
  }
  self.thread->Undefer(&self);
  self.Publish();
}

// Events still queued for the window are discarded. The object keeps its id and state, so Open can
// show it again.
void Window::Close() {
  auto& self = *impl_;
  self.CheckThread();
  if (!self.open) return;
  self.open = false;
  self.thread->Undefer(&self);
  detail::UnregisterWindow(self.id);
  self.thread->ForgetWindow(self.id);
  if (auto display = CurrentDisplay()) display->Closed(self.id);
}

std::string Window::SpokenName(FieldNo field) const {
  impl_->CheckThread();
  const auto* control = field != 0 ? impl_->Find(field) : nullptr;
  // The `rt::` is needed: inside the class the bare name finds this member, not the free function.
  return control == nullptr ? std::string() : rt::SpokenName(control->layout, control->text, control->columns);
}

Window* ActiveWindow() {
  const auto thread = detail::CurrentThread();
  std::lock_guard lock(thread->mutex);
  const WindowId active = thread->ActiveWindow();
  for (const auto& [id, window] : thread->objects) {
    if (id == active) return window;
  }
  return nullptr;
}

// No thread check from here to HasField: `open` is atomic, and the rest does not change after
// construction.
bool Window::IsOpen() const noexcept { return impl_->open; }
WindowId Window::Id() const noexcept { return impl_->id; }
ThreadNumber Window::Thread() const noexcept { return impl_->thread->number; }
const WindowLayout& Window::Layout() const noexcept { return impl_->layout; }
bool Window::HasField(FieldNo field) const noexcept { return field == 0 || impl_->Find(field) != nullptr; }

// The first match wins. The 0 for "not found" is also how the setters address the window itself,
// so test it before passing it on.
FieldNo Window::FieldByName(std::string_view name) const noexcept {
  for (const auto& control : impl_->controls) {
    if (SameName(control.layout.name, name)) return control.layout.no;
  }
  return 0;
}

// Field 0 is the window, here its caption. An unknown field changes nothing, yet still causes a
// publish.
void Window::SetText(FieldNo field, std::string_view text) {
  auto& self = *impl_;
  self.CheckThread();
  if (field == 0) {
    self.caption = text;
  } else if (auto* control = self.Find(field)) {
    control->text = text;
  }
  self.dirty = true;
}

std::string Window::Text(FieldNo field) const {
  impl_->CheckThread();
  if (field == 0) return impl_->caption;
  const auto* control = impl_->Find(field);
  return control ? control->text : std::string{};
}

void Window::SetHidden(FieldNo field, bool hidden) {
  auto& self = *impl_;
  self.CheckThread();
  if (field == 0) {
    self.hidden = hidden;
  } else if (auto* control = self.Find(field)) {
    control->hidden = hidden;
  }
  self.dirty = true;
}

bool Window::Hidden(FieldNo field) const {
  impl_->CheckThread();
  if (field == 0) return impl_->hidden;
  const auto* control = impl_->Find(field);
  return control && control->hidden;
}

void Window::SetDisabled(FieldNo field, bool disabled) {
  auto& self = *impl_;
  self.CheckThread();
  if (auto* control = self.Find(field)) control->disabled = disabled;
  self.dirty = true;
}

bool Window::Disabled(FieldNo field) const {
  impl_->CheckThread();
  const auto* control = impl_->Find(field);
  return control && control->disabled;
}

void Window::SetSelectedRow(FieldNo list, long row) {
  auto& self = *impl_;
  self.CheckThread();
  if (auto* control = self.Find(list)) self.Highlight(*control, row);
  self.dirty = true;
}

long Window::SelectedRow(FieldNo list) const {
  impl_->CheckThread();
  const auto* control = impl_->Find(list);
  return control ? control->list.selectedRow : 0;
}

Rect Window::Position(FieldNo field) const {
  impl_->CheckThread();
  if (field == 0) return impl_->at;
  const auto* control = impl_->Find(field);
  return control ? control->layout.at : Rect{};
}

void Window::SetSize(FieldNo field, int width, int height) {
  auto& self = *impl_;
  self.CheckThread();
  Rect* at = &self.at;
  if (field != 0) {
    auto* control = self.Find(field);
    at = control != nullptr ? &control->layout.at : nullptr;
  }
  if (at != nullptr) {
    at->width = width;
    at->height = height;
  }
  self.dirty = true;
}

void Window::SetSetting(FieldNo field, int setting, long value) {
  auto& self = *impl_;
  self.CheckThread();
  if (field == 0) {
    self.settings[setting] = value;
  } else if (auto* control = self.Find(field)) {
    control->settings[setting] = value;
  }
  self.dirty = true;
}

long Window::Setting(FieldNo field, int setting) const {
  impl_->CheckThread();
  const Settings* settings = &impl_->settings;
  if (field != 0) {
    const auto* control = impl_->Find(field);
    if (control == nullptr) return 0;
    settings = &control->settings;
  }
  auto it = settings->find(setting);
  // A setting never set reads as 0, the same as one set to 0.
  return it == settings->end() ? 0 : it->second;
}

std::string Window::ScreenValue(FieldNo field) const {
  impl_->CheckThread();
  const auto* control = impl_->Find(field);
  return control ? control->screen : std::string{};
}

void Window::Update(FieldNo field) {
  auto& self = *impl_;
  self.CheckThread();
  for (auto& control : self.controls) {
    if (field != AllFields && control.layout.no != field) continue;
    if (control.binding.write) control.binding.write(control.screen);
  }
}

void Window::Display(FieldNo field) {
  auto& self = *impl_;
  self.CheckThread();
  for (auto& control : self.controls) {
    if (field != AllFields && control.layout.no != field) continue;
    if (control.binding.read) control.screen = control.binding.read();
  }
  self.PublishOrDefer();
}

void Window::Redraw() {
  impl_->CheckThread();
  // Unlike Display, this does not read the variables again, so the screen texts stay as they are.
  impl_->PublishOrDefer();
}

void Window::Alert(KeyCode key) {
  impl_->CheckThread();
  auto& alerts = impl_->alerts;
  if (std::find(alerts.begin(), alerts.end(), key) == alerts.end()) alerts.push_back(key);
  impl_->dirty = true;
}

bool Window::Alerted(KeyCode key) const {
  impl_->CheckThread();
  const auto& alerts = impl_->alerts;
  return std::find(alerts.begin(), alerts.end(), key) != alerts.end();
}

void Window::Select(FieldNo field, long row) {
  auto& self = *impl_;
  self.CheckThread();
  self.focus = field;
  // Row 0 moves the focus and leaves the highlight where it was.
  if (auto* control = self.Find(field); control && row != 0) self.Highlight(*control, row);
  self.dirty = true;
}

FieldNo Window::Focus() const {
  impl_->CheckThread();
  return impl_->focus;
}

bool Window::NextEvent() {
  auto& self = *impl_;
  self.CheckThread();
  auto& thread = *self.thread;
  for (;;) {
    // Tested on each turn, since the caller may have closed the window while handling the last
    // event.
    if (!self.open) return false;
    if (self.dirty) self.PublishOrDefer();
    // Events for the thread go to whichever window is active when they are taken.
    const detail::ThreadState::Filter mine = [&](const EventRecord& e) {
      // With windows 1 and 2 open and 2 active, an event for window 0 goes to 2; a NextEvent on 1
      // leaves it queued. ActiveWindow needs the mutex, which is held during the wait's checks.
      return e.window == self.id || (e.window == 0 && thread.ActiveWindow() == self.id);
    };
    EventRecord event;
    {
      std::unique_lock lock(thread.mutex);
      // Without a deadline the wait cannot time out, so the result is used untested.
      event = *thread.WaitFor(lock, mine, std::nullopt);
    }
    event.window = self.id;
    // Counted before Apply, so dropped input is acknowledged too. The number only rises: after 7,
    // an event numbered 5 leaves it at 7.
    if (event.fromUser && event.inputNumber > self.inputTaken) {
      self.inputTaken = event.inputNumber;
      // A display waits for the picture that answers a text it sent, even when it is dropped.
      if (std::holds_alternative<std::string>(event.input)) self.dirty = true;
    }
    // Runs without the mutex, because it can push events and call binding functions.
    if (!self.Apply(event)) continue;
    {
      // The keyboard buffer's key goes to the next event handled, not to one dropped.
      std::lock_guard lock(thread.mutex);
      thread.AttachPendingKey(event);
    }
    self.current = std::move(event);
    return true;
  }
}

// The next event handled overwrites what this refers to; copy it to keep it longer.
const EventRecord& Window::Current() const {
  impl_->CheckThread();
  return impl_->current;
}
EventCode Window::CurrentEvent() const { return Current().code; }
FieldNo Window::CurrentField() const { return Current().field; }
KeyCode Window::CurrentKey() const { return Current().key; }
long Window::CurrentRow() const {
  const auto* row = std::get_if<long>(&Current().input);
  return row != nullptr && Current().field != 0 ? *row : 0;
}

void Window::Post(EventCode event, FieldNo field) {
  // No thread check, so other threads may post: only the thread record and the id are read, and
  // both are fixed at construction.
  impl_->thread->Push(EventRecord{.code = event, .field = field, .window = impl_->id});
}

void RunUntilClosed(Window& window, FieldNo closeButton) {
  window.Open();
  while (window.NextEvent()) {
    const EventCode event = window.CurrentEvent();
    const bool pressed = event == Event::Accepted && closeButton != 0 && window.CurrentField() == closeButton;
    // CloseWindow is just a request. Close makes the next NextEvent return false, which ends the
    // loop; a `closeButton` of 0 means no button does this.
    if (event == Event::CloseWindow || pressed) window.Close();
  }
}

}  // namespace rt
