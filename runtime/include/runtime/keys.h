// Key codes: a base key plus modifier bits.
#pragma once

#include <cstdint>

namespace rt {

using KeyCode = std::int32_t;

namespace Key {
constexpr KeyCode None = 0;
constexpr KeyCode MouseLeft = 1;
constexpr KeyCode MouseRight = 2;
constexpr KeyCode MouseLeft2 = 5;  // left-button double click
constexpr KeyCode Tab = 9;
constexpr KeyCode Enter = 13;
constexpr KeyCode Esc = 27;
constexpr KeyCode Space = 32;
constexpr KeyCode PageUp = 33;
constexpr KeyCode PageDown = 34;
constexpr KeyCode End = 35;
constexpr KeyCode Home = 36;
constexpr KeyCode Left = 37;
constexpr KeyCode Up = 38;
constexpr KeyCode Right = 39;
constexpr KeyCode Down = 40;
constexpr KeyCode Insert = 45;
constexpr KeyCode Delete = 46;
// Digits and letters are their characters: '0' to '9' and 'A' to 'Z'.
constexpr KeyCode Digit0 = '0';
constexpr KeyCode Digit9 = '9';
constexpr KeyCode A = 'A';
constexpr KeyCode Z = 'Z';
constexpr KeyCode F1 = 0x70;
constexpr KeyCode F11 = 0x7A;
constexpr KeyCode F12 = 0x7B;

constexpr KeyCode Shift = 0x100;
constexpr KeyCode Ctrl = 0x200;
constexpr KeyCode Alt = 0x400;

constexpr KeyCode AltF11 = Alt | F11;
constexpr KeyCode AltF12 = Alt | F12;

constexpr KeyCode BaseMask = 0xFF;
constexpr KeyCode Base(KeyCode code) noexcept { return code & BaseMask; }
constexpr KeyCode Modifiers(KeyCode code) noexcept { return code & (Shift | Ctrl | Alt); }
// The character that a letter or digit key, alone or with Shift, types in a list's type-ahead; 0
// for any other key.
constexpr char TypedCharacter(KeyCode code) noexcept {
  if ((Modifiers(code) & ~Shift) != 0) return 0;
  const KeyCode base = Base(code);
  return (base >= A && base <= Z) || (base >= Digit0 && base <= Digit9) ? static_cast<char>(base) : 0;
}
// The keys a list or a tree list acts on (see rt::Window::NextEvent); a display hands every other
// key to the window.
constexpr bool ListKey(KeyCode code) noexcept {
  switch (code) {
    case Up: case Down: case PageUp: case PageDown: case Home: case End: case Left: case Right: case Enter:
      return true;
    default:
      return TypedCharacter(code) != 0;
  }
}
}  // namespace Key

}  // namespace rt
