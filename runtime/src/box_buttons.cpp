/*
 * Works out how a message box answers without drawing it: which buttons it holds, which one is
 * current and what a key means. Offered builds the BoxChoice, and BoxKey then moves its current
 * button in place, key after key, until a key yields an answer. The list must not be empty, as
 * BoxKey divides by its size; Offered sees to that by falling back to Ok.
 */
#include "runtime/box_buttons.h"

#include <algorithm>

namespace rt {
namespace {

// The letter after the "&" of a button's text, upper case.
char Underlined(const char* text) {
  for (; *text != '\0'; ++text) {
    if (*text == '&' && text[1] != '\0') {
      const char c = text[1];
      return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  return 0;
}

}  // namespace

BoxChoice Offered(Buttons buttons, Buttons defaultButton) {
  BoxChoice box;
  for (const auto& button : BoxButtons) {
    if ((buttons & button.button) != 0) box.offered.push_back(button.button);
  }
  if (box.offered.empty()) box.offered.push_back(Button::Ok);
  for (std::size_t i = 0; i < box.offered.size(); ++i) {
    if (box.offered[i] == defaultButton) box.current = i;
  }
  return box;
}

bool Offers(const BoxChoice& box, Buttons button) {
  return std::find(box.offered.begin(), box.offered.end(), button) != box.offered.end();
}

Buttons Dismissed(const BoxChoice& box) {
  // The order is the rule: a box with No and Ok but no Cancel is dismissed as No.
  for (Buttons fallback : {Button::Cancel, Button::No, Button::Ok}) {
    if (Offers(box, fallback)) return fallback;
  }
  return box.offered.front();
}

std::optional<Buttons> BoxKey(BoxChoice& box, KeyCode key) {
  const auto count = box.offered.size();
  switch (key) {
    case Key::Left:
    case Key::Shift | Key::Tab:
      // Adding count first keeps the unsigned index from wrapping below zero: with 3 buttons and
      // current 0, (0 + 3 - 1) % 3 gives 2.
      box.current = (box.current + count - 1) % count;
      return std::nullopt;
    case Key::Right:
    case Key::Tab:
      box.current = (box.current + 1) % count;
      return std::nullopt;
    case Key::Enter:
    case Key::Space:
      return box.offered[box.current];
    case Key::Esc:
      return Dismissed(box);
    default:
      break;
  }
  // Alt is dropped, so a letter answers with or without it.
  const KeyCode plain = key & ~Key::Alt;
  if ((key & (Key::Ctrl | Key::Shift)) != 0 || plain >= 0x80) return std::nullopt;
  for (const auto& button : BoxButtons) {
    if (Offers(box, button.button) && Underlined(button.text) == static_cast<char>(plain)) return button.button;
  }
  return std::nullopt;
}

}  // namespace rt
