// The menu's images, embedded at build time from treeapp/images (tulva_images.cpp). The menu
// registers them itself, for as long as the module is loaded.
#include <string>
#include <string_view>
#include <utility>

#include "runtime/images.h"
#include "runtime/module.h"
#include "tulva_images.h"

namespace TULVA::treeapp {

namespace {
// The hand points with the tip of its index finger, drawn at (9,1) of its 32x32 picture.
constexpr std::string_view HandCursor = "mano.cur";
constexpr int HandTipX = 9, HandTipY = 1;

// Registers "expandir.ico", "subir1.ico", "contraer.ico" and "mano.cur" with the runtime.
void RegisterImages() {
  for (const auto& image : EmbeddedImages()) {
    rt::Image registered{.format = std::string(image.format), .bytes = std::string(image.bytes)};
    if (image.name == HandCursor) {
      registered.hotX = HandTipX;
      registered.hotY = HandTipY;
    }
    rt::RegisterImage(std::string(image.name), std::move(registered));
  }
}

void UnregisterImages() {
  for (const auto& image : EmbeddedImages()) rt::UnregisterImage(image.name);
}

void Entry(rt::ModuleNotification notification) {
  if (notification == rt::ModuleNotification::ProcessAttach) RegisterImages();
  if (notification == rt::ModuleNotification::ProcessDetach) UnregisterImages();
}

const rt::ModuleRegistration registration{"TULVA", Entry};
}  // namespace

}  // namespace TULVA::treeapp
