// Events and notifications. Each thread has its own event queue; the only ways across threads are
// posting an event and notifying a thread. Both append to the target's queue and never wait; a
// target that has gone drops them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "runtime/keys.h"
#include "runtime/threads.h"

namespace rt {

using EventCode = std::int32_t;
using FieldNo = std::int32_t;     // a control of a window; 0 is the window itself
using WindowId = std::uint64_t;   // unique in the process; 0 is "no window"

// Event codes. Numbers from 1024 up are free for events agreed between modules and hosts.
namespace Event {
// Field events: they name the control they concern.
constexpr EventCode Accepted = 1;      // a control was activated
constexpr EventCode NewSelection = 2;  // the highlighted row of a list moved
constexpr EventCode Selected = 3;      // a control received the focus
constexpr EventCode Rejected = 4;      // a value was refused
// Tree lists: the user asks to expand or collapse one node; the input is the node's row. The
// window's procedure decides what happens.
constexpr EventCode ExpandNode = 5;
constexpr EventCode CollapseNode = 6;
// Window events.
constexpr EventCode CloseWindow = 513;
constexpr EventCode Sized = 514;
constexpr EventCode AlertKey = 515;
constexpr EventCode OpenWindow = 516;
constexpr EventCode Notify = 517;
constexpr EventCode Completed = 518;
}  // namespace Event

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// The new screen value that an input event carries: typed text, a chosen row or check value, or a
// new window size. The owning thread applies it when it takes the event.
using ScreenInput = std::variant<std::monostate, std::string, long, Size>;

struct Notification {
  long code = 0;
  ThreadNumber sender = 0;
  long parameter = 0;
};

struct EventRecord {
  EventCode code = 0;
  FieldNo field = 0;
  WindowId window = 0;  // 0: the target thread's active window
  KeyCode key = Key::None;
  ScreenInput input{};
  Notification notification{};  // for Event::Notify
  bool fromUser = false;       // input from a display, checked against what the user may reach
  std::uint64_t inputNumber = 0;  // input from a display: its place in the order the displays sent it
  std::chrono::steady_clock::time_point typed{};  // keys: when the display took it (see SetInputClock)
};

// Posts `event` to control `field` (0: the window) of the active window of `thread` (0: the
// calling thread).
void Post(EventCode event, FieldNo field = 0, ThreadNumber thread = 0);
// Posts an event to one window, wherever it lives; dropped when the window has closed.
void PostToWindow(WindowId window, EventRecord event);

// Sends notification `code` with `parameter` to `thread`; it arrives there as an Event::Notify.
// Like Post, the addressee comes last.
void Notify(long code, long parameter, ThreadNumber thread);

// Puts a key code into the calling thread's keyboard buffer: the next event that the thread takes
// carries it as its key.
void PressKey(KeyCode key);

// For a thread with no window open (such as a host's main thread): takes the next event posted to
// it, waiting at most `timeout`.
std::optional<EventRecord> WaitEvent(std::chrono::milliseconds timeout);
// Takes every event now pending for the calling thread without waiting.
std::vector<EventRecord> TakePending();
// Called, from the posting thread, after each post to the calling thread: lets a thread that runs
// another event loop (a GUI toolkit's) know that it has work. Pass nothing to remove it.
void SetWakeHandler(std::function<void()> wake);

// Waits until every runtime thread other than the caller has handled all that it was sent (its
// queue is empty and it is waiting for an event) or has ended. False when `timeout` passes first.
bool WaitUntilIdle(std::chrono::milliseconds timeout);

}  // namespace rt
