/*
 * Holds the process's display and input clock, and turns simulated user actions into events on a
 * window's queue. The Input functions build an EventRecord and hand it to Send, which marks it as
 * user input, numbers it and posts it to the thread that owns the window. Display and clock have a
 * mutex each, so any thread may replace or read them.
 */
#include "runtime/display.h"

#include <atomic>
#include <mutex>

namespace rt {
namespace {
std::mutex displayMutex;
std::shared_ptr<Display>& TheDisplay() {
  // Allocated once and never destroyed, so it can still be used while the process exits.
  static auto* display = new std::shared_ptr<Display>;
  return *display;
}

std::mutex clockMutex;
InputClock& TheClock() {
  static auto* clock = new InputClock;
  return *clock;
}

std::chrono::steady_clock::time_point Now() {
  std::lock_guard lock(clockMutex);
  // The clock runs with clockMutex held, so it must not call SetInputClock or Input::Key itself.
  return TheClock() ? TheClock()() : std::chrono::steady_clock::now();
}

std::atomic<std::uint64_t> lastInput{0};

std::uint64_t Send(WindowId window, EventRecord event) {
  event.fromUser = true;
  // Numbers start at 1 and rise across all windows and threads. The caller gets one even when the
  // event is dropped, for instance because the window has no owner.
  event.inputNumber = ++lastInput;
  const std::uint64_t number = event.inputNumber;
  PostToWindow(window, std::move(event));
  return number;
}
}  // namespace

void SetDisplay(std::shared_ptr<Display> display) {
  std::lock_guard lock(displayMutex);
  TheDisplay() = std::move(display);
}

std::shared_ptr<Display> CurrentDisplay() {
  std::lock_guard lock(displayMutex);
  // The copy keeps the display alive for the caller even if SetDisplay replaces it meanwhile.
  return TheDisplay();
}

namespace Input {
void Press(WindowId window, FieldNo field) {
  Send(window, {.code = Event::Accepted, .field = field, .key = Key::MouseLeft});
}
std::uint64_t Type(WindowId window, FieldNo field, std::string text) {
  return Send(window, {.code = Event::Accepted, .field = field, .key = Key::Enter, .input = std::move(text)});
}
void Check(WindowId window, FieldNo field, bool checked) {
  Send(window, {.code = Event::Accepted, .field = field, .key = Key::MouseLeft, .input = checked ? 1L : 0L});
}
void Highlight(WindowId window, FieldNo list, long row) {
  Send(window, {.code = Event::NewSelection, .field = list, .key = Key::MouseLeft, .input = row});
}
void Choose(WindowId window, FieldNo list, long row) {
  Send(window, {.code = Event::Accepted, .field = list, .key = Key::MouseLeft2, .input = row});
}
void Focus(WindowId window, FieldNo field) { Send(window, {.code = Event::Selected, .field = field}); }
// The time matters to lists, which join letters typed close together into one search prefix.
void Key(WindowId window, KeyCode key) { Send(window, {.code = Event::AlertKey, .key = key, .typed = Now()}); }
void KeyOn(WindowId window, FieldNo field, KeyCode key) {
  Send(window, {.code = Event::AlertKey, .field = field, .key = key, .typed = Now()});
}
void Resize(WindowId window, int width, int height) {
  Send(window, {.code = Event::Sized, .input = Size{width, height}});
}
void Close(WindowId window) { Send(window, {.code = Event::CloseWindow}); }
void ExpandNode(WindowId window, FieldNo list, long row) {
  Send(window, {.code = Event::ExpandNode, .field = list, .key = Key::MouseLeft, .input = row});
}
void CollapseNode(WindowId window, FieldNo list, long row) {
  Send(window, {.code = Event::CollapseNode, .field = list, .key = Key::MouseLeft, .input = row});
}
}  // namespace Input

void SetInputClock(InputClock clock) {
  std::lock_guard lock(clockMutex);
  TheClock() = std::move(clock);
}

}  // namespace rt
