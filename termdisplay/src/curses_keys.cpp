/*
 * Translates what ncurses reads, function key codes and typed characters, into the runtime's key
 * codes. DefineModifiedKeys registers escape sequences with the current ncurses screen under
 * private codes above KEY_MAX, and FromCursesKey undoes that same numbering, so the two must
 * change together. The translations keep no state, and input without a counterpart comes back as
 * an empty optional.
 */
#include "curses_keys.h"

#include <ncurses.h>

#include <cstdio>
#include <utility>

namespace termdisplay {
namespace {

// Codes past ncurses' own for the keys that DefineModifiedKeys adds: 12 function keys for each of
// xterm's modifier numbers 2 (Shift) to 8 (Shift+Alt+Ctrl).
constexpr int FirstModified = KEY_MAX + 1;
constexpr int ModifierCount = 7;

// xterm sends 1 plus a bit mask, with Shift 1, Alt 2 and Ctrl 4: 6 becomes 5, which is Shift and
// Ctrl.
rt::KeyCode Modifiers(int xterm) {
  const int bits = xterm - 1;
  rt::KeyCode modifiers = 0;
  if ((bits & 1) != 0) modifiers |= rt::Key::Shift;
  if ((bits & 2) != 0) modifiers |= rt::Key::Alt;
  if ((bits & 4) != 0) modifiers |= rt::Key::Ctrl;
  return modifiers;
}

}  // namespace

void DefineModifiedKeys() {
  // The editing keys as the console, tmux and xterm send them, whatever the description says
  // (vt100's names none of them).
  for (const auto& [sequence, code] :
       {std::pair{"\x1b[1~", KEY_HOME}, std::pair{"\x1b[4~", KEY_END}, std::pair{"\x1b[H", KEY_HOME},
        std::pair{"\x1b[F", KEY_END}, std::pair{"\x1bOH", KEY_HOME}, std::pair{"\x1bOF", KEY_END},
        std::pair{"\x1b[5~", KEY_PPAGE}, std::pair{"\x1b[6~", KEY_NPAGE}, std::pair{"\x1b[2~", KEY_IC},
        std::pair{"\x1b[3~", KEY_DC}}) {
    // key_defined gives 0 only for a sequence that is neither bound nor the beginning of a longer
    // bound one, so the terminal description's own bindings stay as they are.
    if (key_defined(sequence) == 0) define_key(sequence, code);
  }
  // F1..F4 end in P, Q, R, S; F5..F12 are numbered.
  static const int numbers[] = {0, 0, 0, 0, 15, 17, 18, 19, 20, 21, 23, 24};
  for (int modifier = 2; modifier < 2 + ModifierCount; ++modifier) {
    for (int key = 0; key < 12; ++key) {
      char sequence[24];
      if (key < 4) {
        std::snprintf(sequence, sizeof sequence, "\x1b[1;%d%c", modifier, "PQRS"[key]);
      } else {
        std::snprintf(sequence, sizeof sequence, "\x1b[%d;%d~", numbers[key], modifier);
      }
      // Twelve codes for each modifier, counted from 2: Alt+F12 has modifier 3 and key 11, so it
      // gets FirstModified + 23.
      if (key_defined(sequence) == 0) define_key(sequence, FirstModified + (modifier - 2) * 12 + key);
    }
  }
}

std::optional<rt::KeyCode> FromCursesKey(int code) {
  if (code >= FirstModified && code < FirstModified + ModifierCount * 12) {
    const int index = code - FirstModified;
    // The reverse of the numbering above: 23 / 12 + 2 is modifier 3 (Alt) and 23 % 12 is 11, F12.
    // Adding to F1 relies on the runtime's F1 to F12 being consecutive.
    return Modifiers(index / 12 + 2) | (rt::Key::F1 + index % 12);
  }
  // The terminal descriptions number F13..F24 as Shift+F1..F12, F25.. as Ctrl, F37.. as
  // Ctrl+Shift, F49.. as Alt, F61.. as Alt+Shift.
  if (code >= KEY_F(1) && code <= KEY_F(63)) {
    // KEY_F(60) has index 59: group 4 (Alt) and key 11, F12. The upper bound of 63 gives index 62,
    // group 5, so the lookup stays inside the six groups.
    const int index = code - KEY_F(1);
    static const rt::KeyCode groups[] = {0,
                                         rt::Key::Shift,
                                         rt::Key::Ctrl,
                                         rt::Key::Ctrl | rt::Key::Shift,
                                         rt::Key::Alt,
                                         rt::Key::Alt | rt::Key::Shift};
    return groups[index / 12] | (rt::Key::F1 + index % 12);
  }
  switch (code) {
    case KEY_UP: return rt::Key::Up;
    case KEY_DOWN: return rt::Key::Down;
    case KEY_LEFT: return rt::Key::Left;
    case KEY_RIGHT: return rt::Key::Right;
    // ncurses has no names of their own for Shift+Up and Shift+Down; they arrive as the scroll
    // keys KEY_SR and KEY_SF.
    case KEY_SR: return rt::Key::Shift | rt::Key::Up;
    case KEY_SF: return rt::Key::Shift | rt::Key::Down;
    case KEY_SLEFT: return rt::Key::Shift | rt::Key::Left;
    case KEY_SRIGHT: return rt::Key::Shift | rt::Key::Right;
    case KEY_PPAGE: return rt::Key::PageUp;
    case KEY_NPAGE: return rt::Key::PageDown;
    case KEY_HOME: return rt::Key::Home;
    case KEY_END: return rt::Key::End;
    case KEY_IC: return rt::Key::Insert;
    case KEY_DC: return rt::Key::Delete;
    case KEY_BACKSPACE: return rt::Key::Backspace;
    case KEY_ENTER: return rt::Key::Enter;
    case KEY_BTAB: return rt::Key::Shift | rt::Key::Tab;
    default: return std::nullopt;
  }
}

std::optional<rt::KeyCode> FromCharacter(wchar_t character) {
  // Both cases of a letter give the same code without Shift, so a caller that needs the case must
  // keep the character itself.
  if (character >= L'a' && character <= L'z') return static_cast<rt::KeyCode>(character - L'a' + 'A');
  if ((character >= L'A' && character <= L'Z') || (character >= L'0' && character <= L'9')) {
    return static_cast<rt::KeyCode>(character);
  }
  switch (character) {
    case L'\t': return rt::Key::Tab;
    case L'\r':
    case L'\n': return rt::Key::Enter;
    case 27: return rt::Key::Esc;
    case L' ': return rt::Key::Space;
    case 8:
    case 127: return rt::Key::Backspace;
    default: break;
  }
  // Must come after the switch: codes 8, 9, 10 and 13 lie in this range too, and are taken there
  // as Backspace, Tab and Enter rather than Ctrl+H, I, J and M. Code 3 gives 'A' + 2, Ctrl+C.
  if (character >= 1 && character <= 26) return rt::Key::Ctrl | static_cast<rt::KeyCode>('A' + character - 1);
  return std::nullopt;
}

// Zero is tested apart because it stands for ten; the others count from F1, so '3' gives F1 + 2,
// F3.
std::optional<rt::KeyCode> FunctionKeyOfDigit(wchar_t digit) {
  if (digit == L'0') return rt::Key::F10;
  if (digit >= L'1' && digit <= L'9') return rt::Key::F1 + static_cast<rt::KeyCode>(digit - L'1');
  return std::nullopt;
}

}  // namespace termdisplay
