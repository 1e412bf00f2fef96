/*
 * Translates key codes between the runtime's bit-packed form and Qt's key combinations. Both
 * directions work alike: letters, digits and function keys are shifted by their offset in a run,
 * other keys go through a switch, and modifiers are added last. A key without a counterpart gives
 * nothing, and WindowView::ApplyAlerts relies on that to pass over alerts it cannot turn into a
 * shortcut. No state is kept between calls.
 */
#include "qtdisplay/qt_keys.h"

namespace qtdisplay {

namespace {
// Every bit that a key code may carry: its base key and the three modifiers.
constexpr rt::KeyCode KeyBits = rt::Key::BaseMask | rt::Key::Shift | rt::Key::Ctrl | rt::Key::Alt;
// F1 to F24, the function keys that both sides know.
constexpr int FunctionKeys = 24;
}  // namespace

std::optional<QKeyCombination> ToQtKey(rt::KeyCode code) {
  // A bit outside KeyBits refuses the whole code; masking it off instead would turn an unknown
  // code into some other key.
  if ((code & ~KeyBits) != 0) return std::nullopt;
  const int base = rt::Key::Base(code);
  Qt::Key key = Qt::Key_unknown;
  if (base >= 'A' && base <= 'Z') {
    // Letters follow one another on both sides, so the distance from 'A' carries over: 'C' is 2
    // past 'A' and becomes Qt::Key_A + 2, which is Qt::Key_C.
    key = static_cast<Qt::Key>(Qt::Key_A + (base - 'A'));
  } else if (base >= '0' && base <= '9') {
    key = static_cast<Qt::Key>(Qt::Key_0 + (base - '0'));
  } else if (base >= rt::Key::F1 && base < rt::Key::F1 + FunctionKeys) {
    key = static_cast<Qt::Key>(Qt::Key_F1 + (base - rt::Key::F1));
  } else {
    switch (base) {
      case rt::Key::Tab: key = Qt::Key_Tab; break;
      case rt::Key::Enter: key = Qt::Key_Return; break;
      case rt::Key::Esc: key = Qt::Key_Escape; break;
      case rt::Key::Space: key = Qt::Key_Space; break;
      case rt::Key::PageUp: key = Qt::Key_PageUp; break;
      case rt::Key::PageDown: key = Qt::Key_PageDown; break;
      case rt::Key::End: key = Qt::Key_End; break;
      case rt::Key::Home: key = Qt::Key_Home; break;
      case rt::Key::Left: key = Qt::Key_Left; break;
      case rt::Key::Up: key = Qt::Key_Up; break;
      case rt::Key::Right: key = Qt::Key_Right; break;
      case rt::Key::Down: key = Qt::Key_Down; break;
      case rt::Key::Insert: key = Qt::Key_Insert; break;
      case rt::Key::Delete: key = Qt::Key_Delete; break;
      default: return std::nullopt;
    }
  }
  Qt::KeyboardModifiers modifiers;
  if (code & rt::Key::Shift) modifiers |= Qt::ShiftModifier;
  if (code & rt::Key::Ctrl) modifiers |= Qt::ControlModifier;
  if (code & rt::Key::Alt) modifiers |= Qt::AltModifier;
  return QKeyCombination(modifiers, key);
}

std::optional<rt::KeyCode> FromQtKey(QKeyCombination combination) {
  const Qt::Key key = combination.key();
  rt::KeyCode base = rt::Key::None;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    base = rt::Key::A + (key - Qt::Key_A);
  } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    base = rt::Key::Digit0 + (key - Qt::Key_0);
  } else if (key >= Qt::Key_F1 && key < Qt::Key_F1 + FunctionKeys) {
    base = rt::Key::F1 + (key - Qt::Key_F1);
  } else {
    switch (key) {
      case Qt::Key_Tab: base = rt::Key::Tab; break;
      case Qt::Key_Return:
      // Both Enter keys become the one runtime code, and ToQtKey gives that back as Key_Return, so
      // the keypad's Enter does not survive a round trip.
      case Qt::Key_Enter: base = rt::Key::Enter; break;
      case Qt::Key_Escape: base = rt::Key::Esc; break;
      case Qt::Key_Space: base = rt::Key::Space; break;
      case Qt::Key_PageUp: base = rt::Key::PageUp; break;
      case Qt::Key_PageDown: base = rt::Key::PageDown; break;
      case Qt::Key_End: base = rt::Key::End; break;
      case Qt::Key_Home: base = rt::Key::Home; break;
      case Qt::Key_Left: base = rt::Key::Left; break;
      case Qt::Key_Up: base = rt::Key::Up; break;
      case Qt::Key_Right: base = rt::Key::Right; break;
      case Qt::Key_Down: base = rt::Key::Down; break;
      case Qt::Key_Insert: base = rt::Key::Insert; break;
      case Qt::Key_Delete: base = rt::Key::Delete; break;
      default: return std::nullopt;
    }
  }
  const auto modifiers = combination.keyboardModifiers();
  // Only these three modifiers are carried over. Others, such as Meta or the keypad flag, are
  // dropped without refusing the key, so Meta+A gives the same code as A.
  if (modifiers & Qt::ShiftModifier) base |= rt::Key::Shift;
  if (modifiers & Qt::ControlModifier) base |= rt::Key::Ctrl;
  if (modifiers & Qt::AltModifier) base |= rt::Key::Alt;
  return base;
}

}  // namespace qtdisplay
