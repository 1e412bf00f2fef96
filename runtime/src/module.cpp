#include "runtime/module.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "calls_under_way.h"
#include "runtime/threads.h"
#include "thread_state.h"

namespace rt {
namespace detail {

struct ModuleRecord {
  std::string name;
  ModuleEntry entry = nullptr;
  int busy = 0;       // notifications running now, on any thread
  bool gone = false;  // unloading: hears nothing more
};

}  // namespace detail

namespace {

using detail::ModuleRecord;

// Handlers run without the registry's lock, so that one may load or unload a module; a module that
// unloads waits until no other thread is inside one of its handlers.
struct ModuleRegistry {
  std::mutex mutex;
  std::condition_variable idle;
  std::vector<std::shared_ptr<ModuleRecord>> modules;
};

ModuleRegistry& Modules() {
  static auto* registry = new ModuleRegistry;
  return *registry;
}

// A module still loaded when the process exits ends after the main thread's own values are gone.
thread_local detail::CallsUnderWay<ModuleRecord> running;

const char* Moment(ModuleNotification notification) {
  switch (notification) {
    case ModuleNotification::ProcessAttach: return "al cargarse";
    case ModuleNotification::ProcessDetach: return "al descargarse";
    case ModuleNotification::ThreadAttach: return "al empezar el hilo";
    case ModuleNotification::ThreadDetach: return "al terminar el hilo";
  }
  return "";
}

void Deliver(const ModuleRecord& module, ModuleNotification notification) noexcept {
  if (!running.Push(&module)) return;
  try {
    module.entry(notification);
  } catch (const std::exception& e) {
    ReportFault(ThisThread(), "el modulo " + module.name + " fallo " + Moment(notification) + ": " + e.what());
  } catch (...) {
    ReportFault(ThisThread(), "el modulo " + module.name + " fallo " + Moment(notification) +
                                  ": una excepcion de tipo desconocido");
  }
  running.Pop();
}

void NotifyAll(ModuleNotification notification) {
  auto& registry = Modules();
  std::vector<std::shared_ptr<ModuleRecord>> modules;
  {
    std::lock_guard lock(registry.mutex);
    modules = registry.modules;
  }
  for (const auto& module : modules) {
    {
      std::lock_guard lock(registry.mutex);
      if (module->gone) continue;
      ++module->busy;
    }
    Deliver(*module, notification);
    {
      std::lock_guard lock(registry.mutex);
      --module->busy;
    }
    registry.idle.notify_all();
  }
}

}  // namespace

ModuleRegistration::ModuleRegistration(std::string name, ModuleEntry entry)
    : record_(std::make_shared<ModuleRecord>()) {
  record_->name = std::move(name);
  record_->entry = entry;
  {
    auto& registry = Modules();
    std::lock_guard lock(registry.mutex);
    registry.modules.push_back(record_);
  }
  Deliver(*record_, ModuleNotification::ProcessAttach);
}

ModuleRegistration::~ModuleRegistration() {
  auto& registry = Modules();
  {
    std::unique_lock lock(registry.mutex);
    record_->gone = true;
    auto& modules = registry.modules;
    modules.erase(std::remove(modules.begin(), modules.end(), record_), modules.end());
    // A module unloaded from inside one of its own handlers does not wait for itself.
    const auto own = running.Of(record_.get());
    registry.idle.wait(lock, [&] { return record_->busy <= own; });
  }
  Deliver(*record_, ModuleNotification::ProcessDetach);
}

namespace detail {
void NotifyThreadAttach() { NotifyAll(ModuleNotification::ThreadAttach); }
void NotifyThreadDetach() { NotifyAll(ModuleNotification::ThreadDetach); }
}  // namespace detail

}  // namespace rt
