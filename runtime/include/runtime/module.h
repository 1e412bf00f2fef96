// Module notifications: Linux has no loader call for thread start and end, so the runtime delivers
// all four itself. A module registers once when it is loaded; it then hears its own attach at once,
// thread attach and detach on every thread that the runtime starts (on that thread, around its
// procedure), and its detach when it is unloaded. A handler that throws is reported to the fault
// reporter and the others still run; a handler may load or unload modules.
#pragma once

#include <memory>
#include <string>

namespace rt {

namespace detail {
struct ModuleRecord;
}

enum class ModuleNotification { ProcessAttach, ProcessDetach, ThreadAttach, ThreadDetach };

using ModuleEntry = void (*)(ModuleNotification);

// Create one as a static object of the module's shared library.
class ModuleRegistration {
 public:
  ModuleRegistration(std::string name, ModuleEntry entry);
  ~ModuleRegistration();
  ModuleRegistration(const ModuleRegistration&) = delete;
  ModuleRegistration& operator=(const ModuleRegistration&) = delete;

 private:
  std::shared_ptr<detail::ModuleRecord> record_;
};

}  // namespace rt
