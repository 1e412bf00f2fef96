#include "runtime/module.h"

#include <algorithm>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "thread_state.h"

namespace rt {
namespace {

struct ModuleRegistry {
  // Shared while thread notifications run, exclusive while a module comes or goes, so that no
  // module is unloaded in the middle of its own thread notification.
  std::shared_mutex mutex;
  std::vector<std::pair<std::string, ModuleEntry>> modules;
};

ModuleRegistry& Modules() {
  static auto* registry = new ModuleRegistry;
  return *registry;
}

void NotifyAll(ModuleNotification notification) {
  auto& registry = Modules();
  std::shared_lock lock(registry.mutex);
  for (const auto& module : registry.modules) module.second(notification);
}

}  // namespace

ModuleRegistration::ModuleRegistration(std::string name, ModuleEntry entry) : entry_(entry) {
  {
    auto& registry = Modules();
    std::unique_lock lock(registry.mutex);
    registry.modules.emplace_back(std::move(name), entry);
  }
  entry_(ModuleNotification::ProcessAttach);
}

ModuleRegistration::~ModuleRegistration() {
  {
    auto& registry = Modules();
    std::unique_lock lock(registry.mutex);
    auto& modules = registry.modules;
    modules.erase(std::remove_if(modules.begin(), modules.end(),
                                 [this](const auto& module) { return module.second == entry_; }),
                  modules.end());
  }
  entry_(ModuleNotification::ProcessDetach);
}

namespace detail {
void NotifyThreadAttach() { NotifyAll(ModuleNotification::ThreadAttach); }
void NotifyThreadDetach() { NotifyAll(ModuleNotification::ThreadDetach); }
}  // namespace detail

}  // namespace rt
