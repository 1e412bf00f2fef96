/*
 * Keeps one process-wide table of images, its names folded to upper case on storing and on lookup
 * alike, so that case never separates two names; one mutex guards every access.
 */
#include "runtime/images.h"

#include <map>
#include <mutex>

#include "runtime/text.h"

namespace rt {
namespace {
std::mutex imagesMutex;
std::map<std::string, Image>& Images() {
  // Never destroyed, so a call during the process's exit still finds it.
  static auto* images = new std::map<std::string, Image>;
  return *images;
}
std::string Key(std::string_view name) { return Upper(name); }
}  // namespace

void RegisterImage(std::string name, Image image) {
  std::lock_guard lock(imagesMutex);
  Images()[Key(name)] = std::move(image);
}

void UnregisterImage(std::string_view name) {
  std::lock_guard lock(imagesMutex);
  Images().erase(Key(name));
}

std::optional<Image> FindImage(std::string_view name) {
  std::lock_guard lock(imagesMutex);
  auto found = Images().find(Key(name));
  if (found == Images().end()) return std::nullopt;
  return found->second;
}

}  // namespace rt
