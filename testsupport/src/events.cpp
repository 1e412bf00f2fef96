/*
 * Bounds a test's wait on a window's events by putting a marker event into the window's own queue
 * when the time is up. The test's thread stays blocked in NextEvent, and a Watchdog on another
 * thread posts the marker that wakes it. Each wait takes a new number for its marker, so that one
 * arriving late is told from its own. The three public waits share that loop and differ in what
 * their callback does with an event.
 */
#include "testsupport/events.h"

#include <atomic>
#include <string>

#include "testsupport/wait.h"

namespace testsupport {
namespace {

// Numbers are handed out from 1 upwards, so a marker carrying 0 belongs to no wait.
std::atomic<long> nextMark{1};

// Takes the next event that is not a marker of an earlier wait; false when the window closed.
// `fired` tells whether the event taken is this wait's own marker.
bool TakeWithin(rt::Window& window, std::string_view what, std::chrono::milliseconds bound,
                const std::function<bool(bool fired)>& took) {
  const long mark = nextMark.fetch_add(1);
  const rt::WindowId id = window.Id();
  // The release runs on the watchdog's thread, so it holds copies of the id and the number and
  // does not touch `window`. Each return destroys `watch`, which joins that thread; a marker
  // posted just before stays queued for a later wait to skip.
  Watchdog watch(std::string(what), bound, [id, mark] {
    rt::PostToWindow(id, rt::EventRecord{.code = TimedOut, .window = id, .input = mark});
  });
  for (;;) {
    if (!window.NextEvent()) return false;
    if (window.CurrentEvent() == TimedOut) {
      const auto* marked = std::get_if<long>(&window.Current().input);
      if (marked == nullptr || *marked != mark) continue;  // a late marker of a wait before
      took(true);
      return true;
    }
    if (took(false)) return true;
  }
}

std::string Waited(std::chrono::milliseconds bound, std::string_view what) {
  return "waited " + std::to_string(bound.count()) + " ms for: " + std::string(what);
}

}  // namespace

::testing::AssertionResult NextEvent(rt::Window& window, std::string_view what, std::chrono::milliseconds bound) {
  bool timedOut = false;
  bool got = TakeWithin(window, what, bound, [&](bool fired) {
    timedOut = fired;
    return true;
  });
  if (timedOut) return ::testing::AssertionFailure() << Waited(bound, what);
  if (!got) return ::testing::AssertionFailure() << "the window closed while the test waited for: " << what;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult EventsUntil(rt::Window& window, rt::EventCode code, std::string_view what,
                                       const std::function<void()>& each, std::chrono::milliseconds bound) {
  bool timedOut = false;
  const bool got = TakeWithin(window, what, bound, [&](bool fired) {
    timedOut = fired;
    // Neither the marker nor the awaited event is passed to `each`; the awaited one is left as the
    // window's current event.
    if (fired || window.CurrentEvent() == code) return true;
    if (each) each();
    return false;
  });
  if (timedOut) return ::testing::AssertionFailure() << Waited(bound, what);
  if (!got) return ::testing::AssertionFailure() << "the window closed while the test waited for: " << what;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Closed(rt::Window& window, std::string_view what, std::chrono::milliseconds bound) {
  bool timedOut = false;
  rt::EventCode instead = 0;
  // Here false from TakeWithin is the success: the window closed. An event that is not the marker
  // fails the wait, with its code in the message.
  const bool got = TakeWithin(window, what, bound, [&](bool fired) {
    timedOut = fired;
    instead = window.CurrentEvent();
    return true;
  });
  if (timedOut) return ::testing::AssertionFailure() << Waited(bound, what);
  if (got) return ::testing::AssertionFailure() << "event " << instead << " instead of: " << what;
  return ::testing::AssertionSuccess();
}

}  // namespace testsupport
