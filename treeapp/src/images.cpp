// The menu's images, embedded at build time from treeapp/images (tulva_images.cpp).
#include "treeapp/images.h"

#include "runtime/images.h"
#include "tulva_images.h"

namespace TULVA::treeapp {

void RegisterImages() {
  for (const auto& image : EmbeddedImages()) {
    rt::RegisterImage(std::string(image.name), {std::string(image.format), std::string(image.bytes)});
  }
}

void UnregisterImages() {
  for (const auto& image : EmbeddedImages()) rt::UnregisterImage(image.name);
}

}  // namespace TULVA::treeapp
