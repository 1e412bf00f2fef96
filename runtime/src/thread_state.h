// Internal: the runtime's record of each thread it knows, with its event queue and windows.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/events.h"

namespace rt {
class Window;
}

namespace rt::detail {

// Input from displays that a thread may hold unhandled; beyond it, new input is dropped, but for
// a window's first close.
constexpr std::size_t MaxQueuedInput = 10000;

// A window whose snapshot waits for its thread's next wait.
struct PendingSnapshot {
  virtual void PublishPending() = 0;

 protected:
  ~PendingSnapshot() = default;
};

struct ThreadState {
  explicit ThreadState(ThreadNumber n);
  ~ThreadState();
  ThreadState(const ThreadState&) = delete;
  ThreadState& operator=(const ThreadState&) = delete;

  using Filter = std::function<bool(const EventRecord&)>;

  const ThreadNumber number;
  std::string caption;  // what the thread was started by; set before it is registered, then never
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<EventRecord> events;
  std::vector<WindowId> windows;  // open windows, the active one last
  std::vector<std::pair<WindowId, Window*>> objects;  // the same windows' objects
  std::function<void()> wake;
  KeyCode pendingKey = Key::None;
  std::size_t queuedInput = 0;       // events in `events` that came from a display
  const Filter* waitingFor = nullptr;  // what the thread's current wait takes; null when it runs
  // A thread that the runtime started publishes its windows' snapshots once per turn: when it goes
  // back to wait, or before a modal box. Set before the thread runs.
  bool perTurn = false;
  std::vector<PendingSnapshot*> unpublished;  // its windows with a snapshot to publish

  // Queues a window's snapshot for the next wait; drops it again (a window that closes).
  void Defer(PendingSnapshot* window);
  void Undefer(PendingSnapshot* window);
  // Publishes the queued snapshots, on the calling (owning) thread. Requires `lock` to hold
  // `mutex`; lets go of it while the display takes them.
  void PublishDeferred(std::unique_lock<std::mutex>& lock);

  // Appends an event and wakes the thread. An event for a window that is not open on this thread
  // is dropped; one with no window (0) is for whichever window is active when it is taken.
  void Push(EventRecord event);
  WindowId ActiveWindow();  // requires `mutex` held
  // Removes the event from the queue; requires `mutex` held.
  EventRecord Take(std::deque<EventRecord>::iterator event);
  // Takes the first event that `accepts`, waiting until `deadline` (none: for ever). While it waits
  // with nothing to take, the thread counts as idle. Requires `lock` to hold `mutex`.
  std::optional<EventRecord> WaitFor(std::unique_lock<std::mutex>& lock, const Filter& accepts,
                                     std::optional<std::chrono::steady_clock::time_point> deadline);
  // Gives `event` the keyboard buffer's key, if one is waiting; requires `mutex` held.
  void AttachPendingKey(EventRecord& event);
  // Drops the window from the thread: from its open windows and, with its events, from the queue.
  void ForgetWindow(WindowId window);

  bool idle = false;   // guarded by the idle monitor's mutex
  bool ended = false;  // guarded by the idle monitor's mutex
};

// Publishes what the calling thread's windows have queued, as before a modal box.
void PublishCallingThread();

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
