// The display interface: one display shows every window of every thread. Windows publish
// snapshots to it; it sends the user's input back as events to the owning thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "runtime/events.h"
#include "runtime/message.h"
#include "runtime/snapshot.h"

namespace rt {

class Display {
 public:
  virtual ~Display() = default;
  // The latest picture of a window; called from the window's own thread.
  virtual void Show(std::shared_ptr<const WindowSnapshot> snapshot) = 0;
  virtual void Closed(WindowId window) = 0;
  // A modal message box; blocks the asking thread until it is answered. Throws NoAnswer when no
  // answer can come. `request.window` names the asking thread's active window, to parent the box.
  // It may be called on the display's own thread (a box asked while a module starts on the host's
  // thread 1): the display must not wait there for itself, so it serves the box with a nested modal
  // loop that keeps drawing and taking input until the box is answered, then returns the answer.
  // The headless display never waits: it answers from its script at once, on any thread.
  virtual Buttons Ask(const MessageRequest& request) = 0;
  // Releases every thread waiting in Ask with NoAnswer (at shutdown); later boxes still work.
  virtual void ReleaseWaiting() = 0;
  // A key typed by the user that neither the window's alerted keys nor the control it was typed on
  // takes (`field` 0: typed on the window); called from the window's own thread.
  virtual void KeyNotTaken(WindowId /*window*/, FieldNo /*field*/, KeyCode /*key*/) {}
};

// The process's display; without one, windows still work and message boxes throw NoAnswer.
void SetDisplay(std::shared_ptr<Display> display);
std::shared_ptr<Display> CurrentDisplay();

// Input from a display, as the user gives it. Input to a hidden or disabled control, or to a
// window that has closed, is dropped. A thread holds at most 10000 input events not yet taken;
// input beyond that is dropped, so a display that outruns its windows cannot exhaust memory; only
// a close gets through still, once per window.
namespace Input {
void Press(WindowId window, FieldNo field);                   // a button
// An entry's text, confirmed. Returns the input's number: until a snapshot of the window has
// taken it (WindowSnapshot::inputTaken), the window's pictures show the text it had before.
std::uint64_t Type(WindowId window, FieldNo field, std::string text);
void Check(WindowId window, FieldNo field, bool checked);
void Highlight(WindowId window, FieldNo list, long row);      // moves the highlight
void Choose(WindowId window, FieldNo list, long row);         // double click or Enter on a row
void Focus(WindowId window, FieldNo field);
void Key(WindowId window, KeyCode key);                       // an alerted key of the window
// A key typed while `field` has the focus. An alerted key stays the window's alert key. On a list
// the owning thread turns it into what it means there, from the list as it then stands (see
// Window::NextEvent): a new selection, an accepted row, or ExpandNode/CollapseNode. A key that
// nothing takes reaches the display's KeyNotTaken. `field` 0 is the same as Key.
void KeyOn(WindowId window, FieldNo field, KeyCode key);
void Resize(WindowId window, int width, int height);          // dialog units
void Close(WindowId window);
void ExpandNode(WindowId window, FieldNo list, long row);    // a click on the expander, Right
void CollapseNode(WindowId window, FieldNo list, long row);  // a click on the expander, Left
}  // namespace Input

// The clock that stamps each key as a display takes it: letters typed on a list within
// TypeAheadInterval of each other make one prefix. Tests set a clock of their own; nothing
// restores the steady clock.
using InputClock = std::function<std::chrono::steady_clock::time_point()>;
void SetInputClock(InputClock clock);
constexpr std::chrono::milliseconds TypeAheadInterval{1000};

}  // namespace rt
