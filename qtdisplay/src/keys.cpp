/*
 * Translates the runtime's key codes into Qt key combinations. The low byte picks the key, by
 * range for letters, digits and function keys and by table for the rest, and the higher bits add
 * the modifiers; a code with no Qt counterpart here gives nullopt.
 */
#include "qtdisplay/keys.h"

namespace qtdisplay {

std::optional<QKeyCombination> ToQtKey(rt::KeyCode code) {
  // A bit above the low eleven, or a negative code, is refused rather than dropped.
  if ((code & ~0x7FF) != 0) return std::nullopt;
  const int base = code & 0xFF;
  Qt::Key key = Qt::Key_unknown;
  if (base >= 'A' && base <= 'Z') {
    // Both ranges are consecutive, so the distance carries over: 'C' is Key_A + 2.
    key = static_cast<Qt::Key>(Qt::Key_A + (base - 'A'));
  } else if (base >= '0' && base <= '9') {
    key = static_cast<Qt::Key>(Qt::Key_0 + (base - '0'));
  } else if (base >= rt::Key::F1 && base < rt::Key::F1 + 24) {
    key = static_cast<Qt::Key>(Qt::Key_F1 + (base - rt::Key::F1));
  } else {
    switch (base) {
      case rt::Key::Tab: key = Qt::Key_Tab; break;
      case rt::Key::Enter: key = Qt::Key_Return; break;
      case rt::Key::Esc: key = Qt::Key_Escape; break;
      case rt::Key::Space: key = Qt::Key_Space; break;
      case 33: key = Qt::Key_PageUp; break;
      case 34: key = Qt::Key_PageDown; break;
      case 35: key = Qt::Key_End; break;
      case 36: key = Qt::Key_Home; break;
      case rt::Key::Left: key = Qt::Key_Left; break;
      case rt::Key::Up: key = Qt::Key_Up; break;
      case rt::Key::Right: key = Qt::Key_Right; break;
      case rt::Key::Down: key = Qt::Key_Down; break;
      case 45: key = Qt::Key_Insert; break;
      case 46: key = Qt::Key_Delete; break;
      default: return std::nullopt;
    }
  }
  Qt::KeyboardModifiers modifiers;
  if (code & rt::Key::Shift) modifiers |= Qt::ShiftModifier;
  if (code & rt::Key::Ctrl) modifiers |= Qt::ControlModifier;
  if (code & rt::Key::Alt) modifiers |= Qt::AltModifier;
  return QKeyCombination(modifiers, key);
}

}  // namespace qtdisplay
