// Images that modules carry (icons, cursors), registered by name and looked up by a display.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rt {

struct Image {
  std::string format;  // "png" or "svg"
  std::string bytes;
  // A cursor's hot spot, in the image's own pixels; -1: its centre.
  int hotX = -1;
  int hotY = -1;
};

// Registers `image` under `name` ("expandir.ico"); a later registration of the name replaces it.
void RegisterImage(std::string name, Image image);
void UnregisterImage(std::string_view name);
// Names compare without regard to letter case.
std::optional<Image> FindImage(std::string_view name);

}  // namespace rt
