// The terminal display: shows the runtime's windows in a text terminal with ncurses, one window at
// a time (the active one), with a window line at the top that lists the open windows (the active
// one marked, and how many there are), a status line for status-bar messages and tips, and a key
// bar at the bottom with the frame's function keys.
//
// Use, on the thread that runs the terminal (the host's thread 1):
//
//     auto display = std::make_shared<termdisplay::TermDisplay>(in, out);
//     display->SetHooks({...});
//     rt::SetDisplay(display);
//     while (!done) display->Step(std::chrono::milliseconds(-1));
//     rt::Shutdown(bound);                 // while the display is installed
//     rt::SetDisplay(nullptr); display->End();
//
// Windows publish snapshots from their own threads; the display keeps each window's latest and
// draws it on its own thread in Step. What the user does goes back to the owning thread as
// rt::Input calls: the display never changes a window's state by itself, and it sends the keys typed
// on a list as they are (rt::Input::KeyOn), for the window to decide what they mean there.
//
// Message boxes: Ask from another thread queues the box, wakes the display and waits; Ask on the
// display's thread runs Step until the box is answered. ReleaseWaiting answers every box with
// rt::NoAnswer.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/display.h"

namespace termdisplay {

class TermDisplay final : public rt::Display {
 public:
  struct Hooks {
    std::function<void()> wake;      // after a wake, on the display's thread: the host's own events
    // F2 while the menu is not on the screen (hidden, ended, not yet come): the host shows it
    // again or starts it, and says what it did with SetStatus. A menu on the screen is brought to
    // the front by the display itself.
    std::function<void()> showMenu;
    std::function<void()> quit;      // F10 or Ctrl+C, "Salir", once answered: the end of the run
    // The menu's thread: its first window is the menu, which Esc never closes.
    std::function<rt::ThreadNumber()> menuThread;
    // Whether procedures are open: F10 then asks before the run ends.
    std::function<bool()> proceduresOpen;
  };

  // On the thread that runs the display. `in` and `out` are the terminal's descriptors (the display
  // works on copies of its own); `type` is the terminal type, the TERM variable when null. Throws
  // std::runtime_error, in Spanish, when the terminal cannot be used.
  TermDisplay(int in, int out, const char* type = nullptr);
  ~TermDisplay() override;
  TermDisplay(const TermDisplay&) = delete;
  TermDisplay& operator=(const TermDisplay&) = delete;

  void SetHooks(Hooks hooks);

  // --- rt::Display; any thread
  void Show(std::shared_ptr<const rt::WindowSnapshot> snapshot) override;
  void Closed(rt::WindowId window) override;
  rt::Buttons Ask(const rt::MessageRequest& request) override;
  void ReleaseWaiting() override;

  // Any thread: have the display's thread take what is pending soon (the runtime's wake handler).
  void Wake();
  // Any thread: once nobody will read the keys any more (the run is ending), every box waiting
  // and every box asked later gets rt::NoAnswer at once; the screen still draws.
  void StopAnswering();

  // --- the display's thread only
  // Waits at most `timeout` (negative: without bound) for a key, a wake or a resize, then handles
  // whatever is there: the hook's events, new snapshots, every key typed, and draws the screen.
  // When the terminal hangs up, every box gets rt::NoAnswer and the quit hook is called.
  void Step(std::chrono::milliseconds timeout);
  // Draws what has arrived now, without waiting or reading keys.
  void RenderPending();
  // The host's line of news, on the status line while no control has a message to show.
  void SetStatus(std::string text);
  // Asks "Hay procedimientos abiertos. Cerrarlos todos y salir?" (Si/No, No the default) without
  // waiting; `answer` gets true for Si, false for No or Esc. Nothing when the terminal hangs up.
  void ConfirmQuit(std::function<void(bool)> answer);
  // Leaves the terminal as it was (also done by the destructor).
  void End();

  // --- for tests and the host, on the display's thread
  // The screen as it stands, one text a line, without trailing blanks.
  std::vector<std::string> Lines() const;
  // Whether the cell at (line, column) is drawn in reverse video.
  bool Reversed(int line, int column) const;
  // Whether the cell at (line, column) is drawn in bold.
  bool Bold(int line, int column) const;
  // The colour pair's foreground and background at a cell; -1 the terminal's own.
  std::pair<int, int> ColoursAt(int line, int column) const;
  int Columns() const;
  int Height() const;
  int TerminalColours() const;
  rt::WindowId Active() const;
  std::uint64_t ShownVersion(rt::WindowId window) const;
  // The windows on the screen and not hidden, in the order they arrived.
  std::vector<rt::WindowId> Windows() const;
  std::size_t OpenBoxes() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace termdisplay
