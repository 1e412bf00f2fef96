// Modal message boxes: the asking thread waits for the display's answer.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/threads.h"

namespace rt {

using Buttons = unsigned;
namespace Button {
constexpr Buttons None = 0;
constexpr Buttons Ok = 1;
constexpr Buttons Yes = 2;
constexpr Buttons No = 4;
constexpr Buttons Abort = 8;
constexpr Buttons Retry = 16;
constexpr Buttons Ignore = 32;
constexpr Buttons Cancel = 64;
constexpr Buttons Help = 128;
}  // namespace Button

enum class Icon { None, Information, Exclamation, Question, Hand };

struct MessageRequest {
  std::string text;   // line breaks ("|" and CR LF) already turned into '\n'
  std::string caption;
  Icon icon = Icon::None;
  Buttons buttons = Button::Ok;
  Buttons defaultButton = Button::None;
  unsigned style = 0;
  ThreadNumber thread = 0;  // who asks
  std::uint64_t window = 0;  // the asking thread's active window (0: none), for a display to parent the box
};

// The display could not get an answer: no display, or a headless display without a script.
class NoAnswer : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "|" and CR LF (and a lone CR or LF) become '\n'.
std::string MessageLines(std::string_view text);

// Shows a modal box and returns the button that answered it. Throws NoAnswer when nobody can.
Buttons Message(std::string_view text, std::string_view caption = {}, Icon icon = Icon::None,
                Buttons buttons = Button::Ok, Buttons defaultButton = Button::None, unsigned style = 0);

}  // namespace rt
