// A pseudo-terminal with the terminal display on its slave side: the test types bytes into the
// master side as a terminal would, and reads the screen as the display drew it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <termios.h>

#include "termdisplay/term_display.h"
#include "testsupport/live_window.h"

namespace termdisplay::testing {

class PtyTerminal {
 public:
  PtyTerminal(int columns, int lines, const char* type);
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  TermDisplay& Display() { return *display_; }
  std::shared_ptr<TermDisplay> Shared() { return display_; }
  // Bytes as the terminal sends them for keys ("\x1b[24;3~" for Alt+F12).
  void Type(const std::string& bytes);
  // A new size, as a terminal window resized by its user: the kernel's size and the signal.
  void Resize(int columns, int lines);
  // The terminal goes away, as when its user's connection drops: the master side closes.
  void HangUp();
  // Runs the display until `done` holds; false when it did not within the bound.
  bool StepUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(5));
  std::string Screen();  // every line, for failure messages
  // The terminal's modes as the display left them.
  termios Modes() const;
  // Every byte the display has written to the terminal so far.
  std::string Output() const;
  // Waits until the bytes written after `from` hold `text`; false when they did not within the bound.
  bool OutputHas(std::size_t from, const std::string& text, std::chrono::milliseconds bound = std::chrono::seconds(5)) const;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::thread drain_;
  std::atomic<bool> stop_{false};
  mutable std::mutex outputMutex_;
  mutable std::condition_variable outputGrew_;
  std::string output_;
  std::shared_ptr<TermDisplay> display_;
};

// Windows opened one after another, each once the one before is the active one, as a user opens
// them in turn; empty (and a failure) when one never became the active one.
std::vector<std::unique_ptr<testsupport::LiveWindow>> OpenInTurn(PtyTerminal& terminal,
                                                                 std::vector<rt::WindowLayout> layouts);

// Whether some line of the screen holds `text`.
bool ScreenHas(TermDisplay& display, const std::string& text);
// The line of the screen that holds `text`, -1 when none.
int LineWith(TermDisplay& display, const std::string& text);

}  // namespace termdisplay::testing
