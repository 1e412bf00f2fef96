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
constexpr KeyCode Left = 37;
constexpr KeyCode Up = 38;
constexpr KeyCode Right = 39;
constexpr KeyCode Down = 40;
constexpr KeyCode F1 = 0x70;
constexpr KeyCode F11 = 0x7A;
constexpr KeyCode F12 = 0x7B;

constexpr KeyCode Shift = 0x100;
constexpr KeyCode Ctrl = 0x200;
constexpr KeyCode Alt = 0x400;

constexpr KeyCode AltF11 = Alt | F11;
constexpr KeyCode AltF12 = Alt | F12;
}  // namespace Key

}  // namespace rt
