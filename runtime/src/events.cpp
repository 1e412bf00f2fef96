/*
 * Gives each thread an event queue and lets others post to it, wait on it or learn that it has
 * gone quiet. Post, PostToWindow and Notify find the target's ThreadState and call Push, which
 * filters the event, queues it and wakes the owner; the owner takes events out through WaitFor or
 * TakePending. Before it sleeps, WaitFor publishes the window changes deferred during the turn.
 * The queue and window list are guarded by the thread's own mutex, the idle and ended marks by the
 * monitor's.
 */
#include "runtime/events.h"

#include <algorithm>

#include "thread_state.h"

namespace rt {
namespace detail {
namespace {

// Which known threads are idle: waiting for an event with nothing to take, or ended. Lock order:
// a thread's mutex, then this one; never the other way.
struct IdleMonitor {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<ThreadState*> threads;
};

IdleMonitor& Monitor() {
  static auto* monitor = new IdleMonitor;
  return *monitor;
}

void SetIdle(ThreadState& state, bool idle) {
  auto& monitor = Monitor();
  {
    std::lock_guard lock(monitor.mutex);
    if (state.idle == idle) return;
    state.idle = idle;
  }
  // Waiters look for a state where all are idle, so a thread turning busy need not wake them.
  if (idle) monitor.changed.notify_all();
}

// Marks the calling thread ended when it exits, even while others still hold its record.
struct EndMark {
  // Weak, so the mark does not prolong the record's life; a record already destroyed has taken
  // itself off the monitor's list.
  std::weak_ptr<ThreadState> state;
  ~EndMark() {
    if (auto ended = state.lock()) {
      auto& monitor = Monitor();
      {
        std::lock_guard lock(monitor.mutex);
        ended->ended = true;
      }
      monitor.changed.notify_all();
    }
  }
};

void MarkEndOfCallingThread() {
  // Its destructor runs at thread exit, which is what sets the mark.
  thread_local EndMark mark;
  if (mark.state.expired()) mark.state = CurrentThread();
}

}  // namespace

ThreadState::ThreadState(ThreadNumber n) : number(n) {
  auto& monitor = Monitor();
  std::lock_guard lock(monitor.mutex);
  monitor.threads.push_back(this);
}

ThreadState::~ThreadState() {
  auto& monitor = Monitor();
  {
    std::lock_guard lock(monitor.mutex);
    auto& threads = monitor.threads;
    threads.erase(std::remove(threads.begin(), threads.end(), this), threads.end());
  }
  // Removing a busy thread can be what makes all the remaining ones idle.
  monitor.changed.notify_all();
}

WindowId ThreadState::ActiveWindow() { return windows.empty() ? 0 : windows.back(); }

void ThreadState::Push(EventRecord event) {
  std::function<void()> wakeUp;
  {
    std::lock_guard lock(mutex);
    // Checked under the same mutex as ForgetWindow, so no event is queued for a window after it
    // was forgotten. Window 0 means the thread itself and passes.
    if (event.window != 0 && std::find(windows.begin(), windows.end(), event.window) == windows.end()) return;
    if (event.fromUser) {
      // The limit holds for user input alone; events posted by the program are queued regardless.
      if (queuedInput >= MaxQueuedInput) {
        // A user who asks to close is heard however busy the thread is; one close per window is
        // enough, so a flood of them stays bounded too.
        if (event.code != Event::CloseWindow) return;
        const bool queued = std::any_of(events.begin(), events.end(), [&](const EventRecord& other) {
          return other.code == Event::CloseWindow && other.window == event.window;
        });
        if (queued) return;
      }
      ++queuedInput;
    }
    // The sleeper is marked busy here, before it has run, or WaitUntilIdle could report quiet with
    // an acceptable event still queued. An event its filter refuses leaves it idle.
    if (waitingFor != nullptr && (*waitingFor)(event)) SetIdle(*this, false);
    events.push_back(std::move(event));
    wakeUp = wake;
  }
  arrived.notify_all();
  // Called on the posting thread from a copy and after unlocking, so the handler may itself use
  // this thread's queue.
  if (wakeUp) wakeUp();
}

// Call with the mutex held. All removal by taking goes through here, which keeps queuedInput equal
// to the user events still queued.
EventRecord ThreadState::Take(std::deque<EventRecord>::iterator at) {
  EventRecord event = std::move(*at);
  events.erase(at);
  if (event.fromUser) --queuedInput;
  return event;
}

// Enter with the lock held; it is held again on return, though released while publishing or
// sleeping. Queued events come before the deadline check, so a zero timeout still delivers what is
// there, and events the filter refuses stay queued in order.
std::optional<EventRecord> ThreadState::WaitFor(std::unique_lock<std::mutex>& lock, const Filter& accepts,
                                                std::optional<std::chrono::steady_clock::time_point> deadline) {
  MarkEndOfCallingThread();
  for (;;) {
    auto found = std::find_if(events.begin(), events.end(), accepts);
    if (found != events.end()) {
      SetIdle(*this, false);
      return Take(found);
    }
    // Going back to wait: the display gets what this turn changed, then the queue is looked at
    // again, since events may have come meanwhile.
    if (!unpublished.empty()) {
      PublishDeferred(lock);
      continue;
    }
    if (deadline && std::chrono::steady_clock::now() >= *deadline) {
      SetIdle(*this, false);
      return std::nullopt;
    }
    // Points at the caller's filter, so it is set just for the sleep and cleared before returning.
    waitingFor = &accepts;
    SetIdle(*this, true);
    if (deadline) {
      arrived.wait_until(lock, *deadline);
    } else {
      arrived.wait(lock);
    }
    waitingFor = nullptr;
  }
}

void ThreadState::Defer(PendingSnapshot* window) {
  std::lock_guard lock(mutex);
  // A window changed three times in one turn is published once. The pointer is not owned, so a
  // window must call Undefer before it is destroyed.
  if (std::find(unpublished.begin(), unpublished.end(), window) == unpublished.end()) unpublished.push_back(window);
}

void ThreadState::Undefer(PendingSnapshot* window) {
  std::lock_guard lock(mutex);
  unpublished.erase(std::remove(unpublished.begin(), unpublished.end(), window), unpublished.end());
}

void ThreadState::PublishDeferred(std::unique_lock<std::mutex>& lock) {
  while (!unpublished.empty()) {
    std::vector<PendingSnapshot*> due;
    // The batch is moved out and the lock released because publishing may defer windows again; the
    // outer loop then picks those up.
    due.swap(unpublished);
    lock.unlock();
    for (auto* window : due) window->PublishPending();
    lock.lock();
  }
}

void PublishCallingThread() {
  auto self = CurrentThread();
  std::unique_lock lock(self->mutex);
  self->PublishDeferred(lock);
}

// The key is used once: the next event delivered carries it and the ones after do not.
void ThreadState::AttachPendingKey(EventRecord& event) {
  if (pendingKey == Key::None) return;
  event.key = pendingKey;
  pendingKey = Key::None;
}

void ThreadState::ForgetWindow(WindowId window) {
  std::lock_guard lock(mutex);
  windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
  std::erase_if(objects, [window](const auto& entry) { return entry.first == window; });
  for (auto it = events.begin(); it != events.end();) {
    if (it->window == window) {
      // Discarded user events must leave the count too, or the thread would reach its input limit
      // with an emptier queue.
      if (it->fromUser) --queuedInput;
      it = events.erase(it);
    } else {
      ++it;
    }
  }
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

void Notify(long code, long parameter, ThreadNumber thread) {
  if (thread == 0) return;
  if (auto target = detail::FindThread(thread)) {
    // The sender's number travels along, so the receiver can tell who notified it.
    target->Push(EventRecord{.code = Event::Notify, .notification = {code, ThisThread(), parameter}});
  }
}

void PressKey(KeyCode key) {
  auto self = detail::CurrentThread();
  std::lock_guard lock(self->mutex);
  // A second call before the next event replaces the first key.
  self->pendingKey = key;
}

std::optional<EventRecord> WaitEvent(std::chrono::milliseconds timeout) {
  static const detail::ThreadState::Filter any = [](const EventRecord&) { return true; };
  auto self = detail::CurrentThread();
  std::unique_lock lock(self->mutex);
  auto event = self->WaitFor(lock, any, std::chrono::steady_clock::now() + timeout);
  if (event) self->AttachPendingKey(*event);
  return event;
}

// Empties the queue without waiting or publishing. With nothing queued, the pending key stays for
// a later event.
std::vector<EventRecord> TakePending() {
  auto self = detail::CurrentThread();
  std::lock_guard lock(self->mutex);
  std::vector<EventRecord> pending;
  while (!self->events.empty()) pending.push_back(self->Take(self->events.begin()));
  if (!pending.empty()) self->AttachPendingKey(pending.front());
  return pending;
}

void SetWakeHandler(std::function<void()> wake) {
  auto self = detail::CurrentThread();
  std::lock_guard lock(self->mutex);
  self->wake = std::move(wake);
}

bool WaitUntilIdle(std::chrono::milliseconds timeout) {
  const auto self = detail::CurrentThread();
  auto& monitor = detail::Monitor();
  std::unique_lock lock(monitor.mutex);
  return monitor.changed.wait_for(lock, timeout, [&] {
    return std::all_of(monitor.threads.begin(), monitor.threads.end(), [&](const detail::ThreadState* thread) {
      // The caller is left out, since it is running this very check and could never count as idle.
      // With no other threads the answer is true at once; false means the timeout passed first.
      return thread == self.get() || thread->idle || thread->ended;
    });
  });
}

}  // namespace rt
