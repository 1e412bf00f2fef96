// The desktop display: shows every window of every runtime thread with Qt Widgets.
//
// Use: create the QApplication on the host's main thread (the GUI thread), then
//
//     auto display = std::make_shared<qtdisplay::QtDisplay>();
//     rt::SetDisplay(display);
//     ... app.exec() ...
//     rt::Shutdown(bound);          // while the display is still installed
//     rt::SetDisplay(nullptr);
//
// Windows publish snapshots from their own threads (Show, Closed); the display keeps only the
// latest snapshot of each window and renders it on the GUI thread from the Qt event loop, updating
// the window's widgets in place. What the user does goes back to the owning thread as rt::Input
// calls; the display never changes a window's state by itself: a click on a tree's expander sends
// the node event and the tree opens when the window's next snapshot says so.
//
// Message boxes: Ask from another thread opens the box on the GUI thread and waits for the answer;
// Ask on the GUI thread itself runs the box in a nested modal loop. ReleaseWaiting answers every
// open box with rt::NoAnswer and closes it. Once the application's event loop has quit, a box asked
// from another thread gets rt::NoAnswer at once, since nobody can answer it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "runtime/display.h"

class QString;
class QWidget;

namespace qtdisplay {

class QtDisplay final : public rt::Display {
 public:
  // On the GUI thread, after the QApplication exists.
  QtDisplay();
  ~QtDisplay() override;
  QtDisplay(const QtDisplay&) = delete;
  QtDisplay& operator=(const QtDisplay&) = delete;

  // --- rt::Display; any thread
  void Show(std::shared_ptr<const rt::WindowSnapshot> snapshot) override;
  void Closed(rt::WindowId window) override;
  rt::Buttons Ask(const rt::MessageRequest& request) override;
  void ReleaseWaiting() override;

  // --- GUI thread only
  // The top-level widget of a runtime window (to parent a host's dialogs to it); nullptr when
  // the window has not reached the screen or has closed. The widget belongs to the display.
  QWidget* WindowWidget(rt::WindowId window) const;
  // The widget of one control; its object name is the control's name ("?List1").
  QWidget* ControlWidget(rt::WindowId window, rt::FieldNo field) const;
  // The version of the snapshot the window now shows; 0 when none.
  std::uint64_t ShownVersion(rt::WindowId window) const;
  // The windows on the screen (shown or hidden), in the order they arrived.
  std::vector<rt::WindowId> Windows() const;
  // The windows of one thread on the screen, in the order they arrived.
  std::vector<rt::WindowId> WindowsOf(rt::ThreadNumber thread) const;
  // Renders what has arrived now; the event loop does this by itself.
  void RenderPending();
  // Called on the GUI thread when the last window on the screen has closed.
  void SetLastWindowClosedHandler(std::function<void()> handler);

  // The open message boxes (those asked and not yet answered), for tests and the host's shutdown.
  std::size_t OpenBoxes() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The least width in pixels at which `window` shows all of `caption` in its title bar.
int CaptionWidth(const QWidget* window, const QString& caption);

}  // namespace qtdisplay
