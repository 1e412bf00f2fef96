// The images embedded in the module, as the build wrote them (embed_images.cmake).
#pragma once

#include <span>
#include <string_view>

namespace TULVA::treeapp {

struct EmbeddedImage {
  std::string_view name;    // the name it is registered under ("mano.cur")
  std::string_view format;  // "svg" or "png"
  std::string_view bytes;
};

std::span<const EmbeddedImage> EmbeddedImages();

}  // namespace TULVA::treeapp
