// Internal: the runtime's record of each thread it knows, with its event queue and windows.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/events.h"

namespace rt::detail {

struct ThreadState {
  explicit ThreadState(ThreadNumber n) : number(n) {}

  const ThreadNumber number;
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<EventRecord> events;
  std::vector<WindowId> windows;  // open windows, the active one last
  std::function<void()> wake;
  KeyCode pendingKey = Key::None;

  // Appends an event and wakes the thread. A window of 0 goes to the active window.
  void Push(EventRecord event);
  WindowId ActiveWindow();  // requires `mutex` held
  // Removes the event from the queue, with the keyboard buffer's key if one is waiting; requires
  // `mutex` held.
  EventRecord Take(std::deque<EventRecord>::iterator event);
};

// The calling thread's record; a thread the runtime did not start is adopted on first use.
std::shared_ptr<ThreadState> CurrentThread();
std::shared_ptr<ThreadState> FindThread(ThreadNumber number);

// Window ownership, for input addressed to a window.
void RegisterWindow(WindowId window, const std::shared_ptr<ThreadState>& owner);
void UnregisterWindow(WindowId window);
std::shared_ptr<ThreadState> WindowOwner(WindowId window);

// Module notifications for the calling thread.
void NotifyThreadAttach();
void NotifyThreadDetach();

// Destroys every per-thread instance of the calling thread.
void ReleaseCallingThreadInstances() noexcept;

}  // namespace rt::detail
