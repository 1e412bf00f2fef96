// What a window is prepared from: its controls with kind, place and size in dialog units, texts,
// fonts, colours, icons, cursor and list formats.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/events.h"

namespace rt {

// 32-bit colour, red in the low byte, then green, then blue; -1 is "none of its own".
using Colour = std::int32_t;
constexpr Colour NoColour = -1;
constexpr Colour Rgb(int red, int green, int blue) noexcept {
  return static_cast<Colour>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}

// Place and size in dialog units; a width or height of DefaultSize lets the control size itself.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};
constexpr int DefaultSize = -1;

struct Font {
  std::string face;
  int points = 8;
  int weight = 400;  // 400 normal, 700 bold
  bool italic = false;
  bool underline = false;
  friend bool operator==(const Font&, const Font&) = default;
};
constexpr int FontWeightNormal = 400;
constexpr int FontWeightBold = 700;

enum class ControlKind { Button, List, Sheet, Tab, Check, Entry, Prompt, Text };

struct ControlLayout {
  FieldNo no = 0;
  std::string name;  // "?List1"
  ControlKind kind = ControlKind::Button;
  Rect at;
  std::string text;
  std::optional<Font> font;
  Colour background = NoColour;
  Colour textColour = NoColour;
  std::string icon;
  std::string cursor;
  std::string format;   // list column format
  std::string picture;  // entry picture ("@s255")
  std::string tip;
  std::string message;  // status-bar text
  FieldNo parent = 0;   // the sheet or tab that holds it
  bool tree = false;    // a list shown as a tree
  bool secret = false;  // an entry that holds a secret: its value never enters a snapshot or a log
};

// How many holders a walk from a control up through its sheets and tabs passes at most, so that a
// layout whose parents run in a loop cannot hold a walk forever.
constexpr int MaxHolderDepth = 16;

// The most characters an entry's picture allows ("@s255": 255, "@K12": 12; the kinds s, k and p in
// either case); 0 for no limit: another kind, no digits, 0, or more than an int holds.
int PictureLength(std::string_view picture) noexcept;

struct WindowLayout {
  std::string name;  // resource name ("Tulva001")
  std::string caption;
  Rect at;  // x and y of DefaultSize leave the place to the system
  Font font;
  Colour colour = NoColour;
  std::string icon;
  std::vector<ControlLayout> controls;
};

}  // namespace rt
