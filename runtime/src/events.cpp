#include "runtime/events.h"

#include "thread_state.h"

namespace rt {
namespace detail {

WindowId ThreadState::ActiveWindow() { return windows.empty() ? 0 : windows.back(); }

void ThreadState::Push(EventRecord event) {
  std::function<void()> wakeUp;
  {
    std::lock_guard lock(mutex);
    if (event.window == 0) event.window = ActiveWindow();
    events.push_back(std::move(event));
    wakeUp = wake;
  }
  arrived.notify_all();
  if (wakeUp) wakeUp();
}

EventRecord ThreadState::Take(std::deque<EventRecord>::iterator at) {
  EventRecord event = std::move(*at);
  events.erase(at);
  if (pendingKey != Key::None) {
    event.key = pendingKey;
    pendingKey = Key::None;
  }
  return event;
}

}  // namespace detail

void Post(EventCode event, FieldNo field, ThreadNumber thread) {
  if (auto target = detail::FindThread(thread)) target->Push(EventRecord{.code = event, .field = field});
}

void PostToWindow(WindowId window, EventRecord event) {
  if (window == 0) return;
  if (auto owner = detail::WindowOwner(window)) {
    event.window = window;
    owner->Push(std::move(event));
  }
}

void Notify(long code, ThreadNumber thread, long parameter) {
  if (thread == 0) return;
  if (auto target = detail::FindThread(thread)) {
    target->Push(EventRecord{.code = Event::Notify, .notification = {code, ThisThread(), parameter}});
  }
}

void PressKey(KeyCode key) {
  auto self = detail::CurrentThread();
  std::lock_guard lock(self->mutex);
  self->pendingKey = key;
}

std::optional<EventRecord> WaitEvent(std::chrono::milliseconds timeout) {
  auto self = detail::CurrentThread();
  std::unique_lock lock(self->mutex);
  if (!self->arrived.wait_for(lock, timeout, [&] { return !self->events.empty(); })) return std::nullopt;
  return self->Take(self->events.begin());
}

std::vector<EventRecord> TakePending() {
  auto self = detail::CurrentThread();
  std::lock_guard lock(self->mutex);
  std::vector<EventRecord> pending;
  while (!self->events.empty()) pending.push_back(self->Take(self->events.begin()));
  return pending;
}

void SetWakeHandler(std::function<void()> wake) {
  auto self = detail::CurrentThread();
  std::lock_guard lock(self->mutex);
  self->wake = std::move(wake);
}

}  // namespace rt
