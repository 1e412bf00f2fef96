// Keys as the terminal gives them, as runtime key codes.
#pragma once

#include <optional>

#include "runtime/keys.h"

namespace termdisplay {

// Sets up the terminal's key sequences for the function keys with Shift, Alt and Ctrl that the
// terminal's description may lack (xterm's "ESC [ 24 ; 3 ~" for Alt+F12). Needs the screen.
void DefineModifiedKeys();

// The runtime key of a function key code from ncurses (KEY_UP, KEY_F(12), KEY_F(60), a code of
// DefineModifiedKeys); nothing for one that means nothing to a window.
std::optional<rt::KeyCode> FromCursesKey(int code);
// The runtime key of a typed character: letters as their capitals, digits, Tab, Enter, Esc,
// Space, Backspace, Ctrl+letter; nothing for other characters, which only an entry takes.
std::optional<rt::KeyCode> FromCharacter(wchar_t character);
// The function key that Esc and a digit (or Alt and the digit) stand for on a terminal without
// function keys: 1..9 are F1..F9, 0 is F10; nothing for another character.
std::optional<rt::KeyCode> FunctionKeyOfDigit(wchar_t digit);

}  // namespace termdisplay
