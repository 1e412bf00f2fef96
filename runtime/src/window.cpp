#include "runtime/window.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <unordered_map>

#include "runtime/column_format.h"
#include "runtime/display.h"
#include "runtime/tree_rows.h"
#include "thread_state.h"

namespace rt {
namespace {

std::atomic<WindowId> nextWindowId{1};

struct ControlState {
  ControlLayout layout;
  std::string text;
  std::string screen;
  bool hidden = false;
  bool disabled = false;
  long selectedRow = 0;
  Settings settings;
  VariableBinding binding;
  std::shared_ptr<const ListSource> rows;
  std::vector<ListColumn> columns;  // the list format, parsed once
  // The rows last read from `rows`, with the source's version and count at that time.
  mutable RowList read;
  mutable std::optional<std::uint64_t> readVersion;
  mutable long readCount = -1;
};

// The rows a list shows now: those read last while the source reports the same version and
// count, otherwise read again.
const RowList& CurrentRows(const ControlState& control) {
  if (!control.rows) {
    control.read = RowList{};
    return control.read;
  }
  const long count = control.rows->RowCount();
  const auto version = control.rows->Version();
  if (version && control.readVersion == version && control.readCount == count) return control.read;
  std::vector<ListRow> rows;
  rows.reserve(static_cast<std::size_t>(std::max(0L, count)));
  for (long row = 1; row <= count; ++row) rows.push_back(control.rows->RowAt(row));
  control.read = std::move(rows);
  control.readVersion = version;
  control.readCount = count;
  return control.read;
}

}  // namespace

struct Window::Impl {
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
  std::unordered_map<FieldNo, std::size_t> index;
  EventRecord current;
  bool dirty = true;
  std::uint64_t version = 0;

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
    for (int depth = 0; field != 0 && depth < 16; ++depth) {
      const auto* control = Find(field);
      if (control == nullptr || control->hidden || control->disabled) return false;
      field = control->layout.parent;
    }
    return true;
  }

  long RowCount(const ControlState& control) const { return control.rows ? control.rows->RowCount() : 0; }

  // Applies the screen value that an input event carries; false when the event is to be dropped.
  bool Apply(EventRecord& event) {
    if (event.fromUser) {
      if (event.field != 0 && !Reachable(event.field)) return false;
      if (event.field == 0 && hidden && event.code != Event::CloseWindow) return false;
    }
    if (event.code == Event::AlertKey) {
      if (std::find(alerts.begin(), alerts.end(), event.key) != alerts.end()) {
        event.field = 0;  // an alerted key is the window's, whichever control has the focus
        return true;
      }
      const auto* control = event.field != 0 ? Find(event.field) : nullptr;
      if (control == nullptr || control->layout.kind != ControlKind::List || !ListKey(event, *control)) return false;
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
    if (control == nullptr) return !event.fromUser;
    if (event.code == Event::ExpandNode || event.code == Event::CollapseNode) {
      // The procedure decides what a node does; the highlight stays where it is.
      const auto* row = std::get_if<long>(&event.input);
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
        if (*value < 1 || *value > RowCount(*control)) return false;
        control->selectedRow = *value;
        focus = event.field;
      } else {
        control->screen = *value != 0 ? "1" : "0";
        if (control->binding.write) control->binding.write(control->screen);
      }
      dirty = true;
    }
    return true;
  }

  // A key typed on a list: Up and Down move the highlight as a click does, Enter accepts the
  // highlighted row as a double click does, Right and Left on a tree node ask to expand or collapse it.
  bool ListKey(EventRecord& event, const ControlState& list) const {
    const long rows = RowCount(list);
    const long at = list.selectedRow;
    const bool onRow = at >= 1 && at <= rows;
    switch (event.key) {
      case Key::Up:
      case Key::Down: {
        const long to = list.layout.tree ? NextShownRow(list, at, event.key == Key::Down)
                                         : (at == 0 ? 1 : at + (event.key == Key::Down ? 1 : -1));
        if (to < 1 || to > rows) return false;
        event.code = Event::NewSelection;
        event.input = to;
        return true;
      }
      case Key::Enter:
        if (!onRow) return false;
        event.code = Event::Accepted;
        event.input = at;
        return true;
      case Key::Left:
      case Key::Right:
        if (!onRow || !list.layout.tree) return false;
        event.code = event.key == Key::Right ? Event::ExpandNode : Event::CollapseNode;
        event.input = at;
        return true;
      default:
        return false;
    }
  }

  // In a tree the highlight moves over the rows that show: those inside a collapsed node are
  // passed over. 0 when there is no such row.
  long NextShownRow(const ControlState& tree, long from, bool down) const {
    const auto shown = ShownRows(CurrentRows(tree), true);
    if (shown.empty()) return 0;
    if (from == 0) return shown.front().row;
    if (down) {
      for (const auto& row : shown) if (row.row > from) return row.row;
    } else {
      for (auto row = shown.rbegin(); row != shown.rend(); ++row) if (row->row < from) return row->row;
    }
    return 0;
  }

  std::shared_ptr<const WindowSnapshot> Snapshot() {
    auto snapshot = std::make_shared<WindowSnapshot>();
    snapshot->id = id;
    snapshot->thread = thread->number;
    snapshot->owner = owner;
    snapshot->version = ++version;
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
    for (const auto& control : controls) {
      ControlSnapshot& shot = snapshot->controls.emplace_back();
      shot.layout = control.layout;
      shot.text = control.text;
      if (!control.layout.secret) shot.value = control.screen;
      shot.hidden = control.hidden;
      shot.disabled = control.disabled;
      shot.selectedRow = control.selectedRow;
      shot.settings = control.settings;
      shot.columns = control.columns;
      if (control.rows) shot.rows = CurrentRows(control);
    }
    return snapshot;
  }

  void Publish() {
    dirty = false;
    auto snapshot = Snapshot();
    if (auto display = CurrentDisplay()) display->Show(std::move(snapshot));
  }
};

Window::Window(WindowLayout layout) : impl_(std::make_unique<Impl>()) {
  auto& self = *impl_;
  self.thread = detail::CurrentThread();
  self.caption = layout.caption;
  self.at = layout.at;
  self.controls.reserve(layout.controls.size());
  for (const auto& control : layout.controls) {
    self.index[control.no] = self.controls.size();
    ControlState& state = self.controls.emplace_back();
    state.layout = control;
    state.text = control.text;
    if (control.kind == ControlKind::Check) state.screen = "0";
    if (control.kind == ControlKind::List && !control.format.empty()) {
      if (auto columns = ParseListFormat(control.format)) state.columns = std::move(*columns);
    }
  }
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
  detail::UnregisterWindow(self.id);
  self.thread->ForgetWindow(self.id);
  if (auto display = CurrentDisplay()) display->Closed(self.id);
}

void Window::Bind(FieldNo field, VariableBinding binding) {
  impl_->CheckThread();
  if (auto* control = impl_->Find(field)) control->binding = std::move(binding);
}

void Window::BindCheck(FieldNo field, std::uint8_t& variable) {
  Bind(field, {[&variable] { return std::string(variable != 0 ? "1" : "0"); },
               [&variable](std::string_view v) { variable = v == "1" ? 1 : 0; }});
}

void Window::BindList(FieldNo field, std::shared_ptr<const ListSource> rows) {
  impl_->CheckThread();
  if (auto* control = impl_->Find(field)) {
    control->rows = std::move(rows);
    control->read = RowList{};
    control->readVersion.reset();
    control->readCount = -1;
  }
}

void Window::Open(WindowId owner) {
  auto& self = *impl_;
  self.CheckThread();
  if (self.open) return;
  self.owner = owner;
  self.open = true;
  {
    std::lock_guard lock(self.thread->mutex);
    self.thread->windows.push_back(self.id);
  }
  detail::RegisterWindow(self.id, self.thread);
  self.thread->Push(EventRecord{.code = Event::OpenWindow, .window = self.id});
  Display();
}

void Window::Close() {
  auto& self = *impl_;
  self.CheckThread();
  if (!self.open) return;
  self.open = false;
  detail::UnregisterWindow(self.id);
  self.thread->ForgetWindow(self.id);
  if (auto display = CurrentDisplay()) display->Closed(self.id);
}

bool Window::IsOpen() const noexcept { return impl_->open; }
WindowId Window::Id() const noexcept { return impl_->id; }
ThreadNumber Window::Thread() const noexcept { return impl_->thread->number; }
const WindowLayout& Window::Layout() const noexcept { return impl_->layout; }
bool Window::HasField(FieldNo field) const noexcept { return field == 0 || impl_->Find(field) != nullptr; }

FieldNo Window::FieldByName(std::string_view name) const noexcept {
  for (const auto& control : impl_->controls) {
    if (SameKey(control.layout.name, name)) return control.layout.no;
  }
  return 0;
}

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
  if (auto* control = self.Find(list)) control->selectedRow = row;
  self.dirty = true;
}

long Window::SelectedRow(FieldNo list) const {
  impl_->CheckThread();
  const auto* control = impl_->Find(list);
  return control ? control->selectedRow : 0;
}

Rect Window::Position(FieldNo field) const {
  impl_->CheckThread();
  if (field == 0) return impl_->at;
  const auto* control = impl_->Find(field);
  return control ? control->layout.at : Rect{};
}

void Window::SetPosition(FieldNo field, Rect at) {
  auto& self = *impl_;
  self.CheckThread();
  if (field == 0) {
    self.at = at;
  } else if (auto* control = self.Find(field)) {
    control->layout.at = at;
  }
  self.dirty = true;
}

void Window::SetSize(FieldNo field, int width, int height) {
  Rect at = Position(field);
  at.width = width;
  at.height = height;
  SetPosition(field, at);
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
  if (self.open) self.Publish();
}

void Window::Redraw() {
  impl_->CheckThread();
  if (impl_->open) impl_->Publish();
}

void Window::Alert(KeyCode key) {
  impl_->CheckThread();
  auto& alerts = impl_->alerts;
  if (std::find(alerts.begin(), alerts.end(), key) == alerts.end()) alerts.push_back(key);
  impl_->dirty = true;
}

void Window::ClearAlerts() {
  impl_->CheckThread();
  impl_->alerts.clear();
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
  if (auto* control = self.Find(field); control && row != 0) control->selectedRow = row;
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
    if (!self.open) return false;
    if (self.dirty) self.Publish();
    // Events for the thread go to whichever window is active when they are taken.
    const detail::ThreadState::Filter mine = [&](const EventRecord& e) {
      return e.window == self.id || (e.window == 0 && thread.ActiveWindow() == self.id);
    };
    EventRecord event;
    {
      std::unique_lock lock(thread.mutex);
      event = *thread.WaitFor(lock, mine, std::nullopt);
    }
    event.window = self.id;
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
  impl_->thread->Push(EventRecord{.code = event, .field = field, .window = impl_->id});
}

void RunUntilClosed(Window& window, FieldNo closeButton) {
  window.Open();
  while (window.NextEvent()) {
    const EventCode event = window.CurrentEvent();
    const bool pressed = event == Event::Accepted && closeButton != 0 && window.CurrentField() == closeButton;
    if (event == Event::CloseWindow || pressed) window.Close();
  }
}

}  // namespace rt
