// Key codes: a base key plus modifier bits; and their names, as scripts and the JSON lines write
// them.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rt {

using KeyCode = std::int32_t;

namespace Key {
constexpr KeyCode None = 0;
constexpr KeyCode MouseLeft = 1;
constexpr KeyCode MouseRight = 2;
constexpr KeyCode MouseLeft2 = 5;  // left-button double click
constexpr KeyCode Backspace = 8;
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
// F1 to F12 follow each other.
constexpr KeyCode F1 = 0x70;
constexpr KeyCode F2 = F1 + 1;
constexpr KeyCode F3 = F1 + 2;
constexpr KeyCode F4 = F1 + 3;
constexpr KeyCode F5 = F1 + 4;
constexpr KeyCode F6 = F1 + 5;
constexpr KeyCode F7 = F1 + 6;
constexpr KeyCode F8 = F1 + 7;
constexpr KeyCode F9 = F1 + 8;
constexpr KeyCode F10 = F1 + 9;
constexpr KeyCode F11 = F1 + 10;
constexpr KeyCode F12 = F1 + 11;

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

// The keys known by name; read without letter case.
struct NamedKey {
  std::string_view name;
  KeyCode key;
};
inline constexpr NamedKey NamedKeys[] = {
    {"Esc", Key::Esc},   {"Enter", Key::Enter}, {"Tab", Key::Tab},         {"Space", Key::Space},
    {"Left", Key::Left}, {"Right", Key::Right}, {"Up", Key::Up},           {"Down", Key::Down},
    {"PageUp", Key::PageUp}, {"PageDown", Key::PageDown}, {"Home", Key::Home}, {"End", Key::End},
    {"MouseLeft", Key::MouseLeft},                  {"MouseLeft2", Key::MouseLeft2}};

namespace key_names {
inline bool SameLetters(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}
}  // namespace key_names

// "Alt+F12", "Ctrl+Shift+A", "Esc", "Enter", "Down", "p" (as "P"), "7"; nothing when unknown.
inline std::optional<KeyCode> ParseKey(std::string_view text) {
  using key_names::SameLetters;
  KeyCode modifiers = 0;
  std::string_view rest = text;
  for (;;) {
    const auto plus = rest.find('+');
    if (plus == std::string_view::npos || plus + 1 == rest.size()) break;
    const auto modifier = rest.substr(0, plus);
    KeyCode named = 0;
    if (SameLetters(modifier, "ALT")) {
      named = Key::Alt;
    } else if (SameLetters(modifier, "CTRL")) {
      named = Key::Ctrl;
    } else if (SameLetters(modifier, "SHIFT")) {
      named = Key::Shift;
    } else {
      return std::nullopt;
    }
    // A modifier given twice is no key anyone can type.
    if ((modifiers & named) != 0) return std::nullopt;
    modifiers |= named;
    rest = rest.substr(plus + 1);
  }
  for (const auto& named : NamedKeys) {
    if (SameLetters(named.name, rest)) return modifiers | named.key;
  }
  if (rest.size() >= 2 && rest.size() <= 3 && (rest[0] == 'F' || rest[0] == 'f')) {
    long n = 0;
    const auto* end = rest.data() + rest.size();
    const auto [at, error] = std::from_chars(rest.data() + 1, end, n);
    if (error == std::errc() && at == end && n >= 1 && n <= 12) return modifiers | static_cast<KeyCode>(Key::F1 + n - 1);
    return std::nullopt;
  }
  if (rest.size() == 1) {
    const char c = rest[0];
    if (c >= 'a' && c <= 'z') return modifiers | static_cast<KeyCode>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return modifiers | static_cast<KeyCode>(c);
  }
  return std::nullopt;
}

// The name of a key as ParseKey reads it: "Ctrl+Alt+Shift+" before the base key's name, which is
// its number when it has none.
inline std::string KeyName(KeyCode key) {
  std::string name;
  if ((key & Key::Ctrl) != 0) name += "Ctrl+";
  if ((key & Key::Alt) != 0) name += "Alt+";
  if ((key & Key::Shift) != 0) name += "Shift+";
  const KeyCode base = Key::Base(key);
  for (const auto& named : NamedKeys) {
    if (named.key == base) return name += named.name;
  }
  if (base >= Key::F1 && base <= Key::F12) return name + "F" + std::to_string(base - Key::F1 + 1);
  if ((base >= 'A' && base <= 'Z') || (base >= 'a' && base <= 'z') || (base >= '0' && base <= '9')) {
    return name + static_cast<char>(base);
  }
  return name + std::to_string(base);
}

}  // namespace rt
