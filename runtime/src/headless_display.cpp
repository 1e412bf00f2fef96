/*
 * Stands in for a screen by keeping in memory the latest snapshot of each window, the message
 * boxes asked and the keys not taken. Windows report through Show, Closed, Ask and KeyNotTaken,
 * which change the records under one mutex and then signal; the waiting functions test their
 * condition again at each signal. Boxes are answered from a script queued beforehand, and Render
 * turns a snapshot into text.
 */
#include "runtime/headless_display.h"

#include <cstdlib>
#include <sstream>

#include "runtime/secrets.h"

namespace rt {

void HeadlessDisplay::Show(Snapshot snapshot) {
  {
    std::lock_guard lock(mutex_);
    // A new window gets an empty entry here, which the next line fills at once, so no reader sees
    // it empty.
    auto& latest = windows_[snapshot->id];
    // Snapshots that arrive out of order cannot turn the window back: with version 5 kept, 4 is
    // ignored and 6 replaces it.
    if (!latest || latest->version < snapshot->version) latest = std::move(snapshot);
  }
  changed_.notify_all();
}

void HeadlessDisplay::Closed(WindowId window) {
  {
    std::lock_guard lock(mutex_);
    windows_.erase(window);
  }
  changed_.notify_all();
}

// Never waits: it returns the next scripted answer or throws NoAnswer. The box is logged in either
// case, so Messages also holds the unanswered ones.
Buttons HeadlessDisplay::Ask(const MessageRequest& asked) {
  // What the display keeps is a log of the boxes: no secret stays in it.
  MessageRequest request = asked;
  request.text = MaskSecrets(asked.text);
  request.caption = MaskSecrets(asked.caption);
  std::unique_lock lock(mutex_);
  asked_.push_back(request);
  // Buttons are bits: for a box offering 1 and 2, a scripted 4 shares no bit and is refused. A
  // refused answer stays at the front of the script for the next box.
  if (script_.empty() || (script_.front() & request.buttons) == 0) {
    unanswered_.push_back(request);
    // Read before unlocking, because another thread may change the script afterwards.
    const bool noneScripted = script_.empty();
    lock.unlock();
    changed_.notify_all();
    // Built from the masked copy, so the exception carries no registered secret either.
    throw NoAnswer(std::string(noneScripted ? "nadie ha previsto respuesta" : "la respuesta prevista no es uno de los botones") +
                   " para el mensaje \"" + request.caption + "\": " + request.text);
  }
  const Buttons answer = script_.front();
  script_.pop_front();
  lock.unlock();
  changed_.notify_all();
  return answer;
}

void HeadlessDisplay::KeyNotTaken(WindowId window, FieldNo field, KeyCode key) {
  {
    std::lock_guard lock(mutex_);
    notTaken_.push_back({window, field, key});
  }
  changed_.notify_all();
}

std::vector<HeadlessDisplay::KeyNotTakenRecord> HeadlessDisplay::KeysNotTaken() const {
  std::lock_guard lock(mutex_);
  return notTaken_;
}

HeadlessDisplay::Snapshot HeadlessDisplay::Latest(WindowId window) const {
  std::lock_guard lock(mutex_);
  // Looks the window up without creating an entry, which would make IsOpen report a window that
  // was never shown.
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<HeadlessDisplay::Snapshot> HeadlessDisplay::OpenWindows() const {
  std::lock_guard lock(mutex_);
  std::vector<Snapshot> open;
  for (const auto& [id, snapshot] : windows_) open.push_back(snapshot);
  return open;
}

bool HeadlessDisplay::IsOpen(WindowId window) const {
  std::lock_guard lock(mutex_);
  return windows_.count(window) != 0;
}

// Tests the windows already kept before sleeping, so one that matches now returns at once; the
// result is null after the timeout. The predicate runs with the mutex held and must not call back
// into this display.
HeadlessDisplay::Snapshot HeadlessDisplay::WaitFor(const Predicate& match, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  Snapshot found;
  changed_.wait_for(lock, timeout, [&] {
    for (const auto& [id, snapshot] : windows_) {
      if (match(*snapshot)) {
        found = snapshot;
        return true;
      }
    }
    return false;
  });
  return found;
}

HeadlessDisplay::Snapshot HeadlessDisplay::WaitForCaption(const std::string& caption, std::chrono::milliseconds timeout) {
  return WaitFor([&](const WindowSnapshot& s) { return s.caption == caption; }, timeout);
}

HeadlessDisplay::Snapshot HeadlessDisplay::WaitUntil(WindowId window, const Predicate& match,
                                                     std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  Snapshot found;
  changed_.wait_for(lock, timeout, [&] {
    auto it = windows_.find(window);
    // A window not shown yet, or closed meanwhile, does not end the wait; it may still appear
    // before the timeout.
    if (it == windows_.end() || !match(*it->second)) return false;
    found = it->second;
    return true;
  });
  return found;
}

// Pass the version last seen: after 7, it returns on 8 or later, at once if that is already kept.
HeadlessDisplay::Snapshot HeadlessDisplay::WaitForChange(WindowId window, std::uint64_t version,
                                                         std::chrono::milliseconds timeout) {
  return WaitUntil(window, [version](const WindowSnapshot& s) { return s.version > version; }, timeout);
}

// Also true at once for a window that was never shown.
bool HeadlessDisplay::WaitForClosed(WindowId window, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return windows_.count(window) == 0; });
}

// Must be queued before the box is asked, since Ask does not wait for an answer to arrive.
void HeadlessDisplay::ScriptAnswer(Buttons answer) {
  std::lock_guard lock(mutex_);
  script_.push_back(answer);
}

std::vector<MessageRequest> HeadlessDisplay::Messages() const {
  std::lock_guard lock(mutex_);
  return asked_;
}

// Counts boxes from the display's beginning, not from this call: 2 returns the second box ever
// asked, at once if it is already logged. Zero is turned away because the index below would wrap
// around.
std::optional<MessageRequest> HeadlessDisplay::WaitForMessage(std::size_t count, std::chrono::milliseconds timeout) {
  if (count == 0) return std::nullopt;
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, timeout, [&] { return asked_.size() >= count; })) return std::nullopt;
  return asked_[count - 1];
}

std::vector<MessageRequest> HeadlessDisplay::Unanswered() const {
  std::lock_guard lock(mutex_);
  return unanswered_;
}

namespace {
const char* KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Button: return "button";
    case ControlKind::List: return "list";
    case ControlKind::Sheet: return "sheet";
    case ControlKind::Tab: return "tab";
    case ControlKind::Check: return "check";
    case ControlKind::Entry: return "entry";
    case ControlKind::Prompt: return "prompt";
    case ControlKind::Text: return "text";
  }
  // Reached only by a value outside the named kinds.
  return "control";
}
}  // namespace

// Writes a line for the window, one for each control and one for each list row; empty texts and
// values are left out.
std::string HeadlessDisplay::Render(const WindowSnapshot& snapshot) {
  std::ostringstream out;
  out << "[" << snapshot.caption << "] window " << snapshot.id << " of thread " << snapshot.thread
      << (snapshot.hidden ? " (hidden)" : "") << "\n";
  for (const auto& control : snapshot.controls) {
    out << "  " << control.layout.name << " " << KindName(control.layout.kind);
    if (!control.text.empty()) out << " \"" << control.text << "\"";
    if (!control.value.empty()) out << " value=\"" << control.value << "\"";
    if (control.hidden) out << " hidden";
    if (control.disabled) out << " disabled";
    if (snapshot.focus == control.layout.no) out << " focused";
    out << "\n";
    for (std::size_t row = 0; row < control.rows.size(); ++row) {
      const auto& r = control.rows[row];
      // The loop counts from 0 and selectedRow from 1, so a selectedRow of 0 marks no row.
      const bool selected = static_cast<long>(row) + 1 == control.selectedRow;
      // The level's magnitude sets the indent and its sign the tree mark: level -2 gives four
      // spaces and "+ ", level 2 four spaces and "- ".
      out << "    " << (selected ? "> " : "  ") << std::string(static_cast<std::size_t>(std::abs(r.level)) * 2, ' ')
          << (control.layout.tree ? (r.level < 0 ? "+ " : "- ") : "") << r.text << "\n";
    }
  }
  // Masked once over the finished text, which covers captions, values and rows alike.
  return MaskSecrets(out.str());
}

}  // namespace rt
