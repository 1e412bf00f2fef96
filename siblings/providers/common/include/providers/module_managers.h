// The managers that a module's INIT hands over. Any thread may read them while INIT or KILL runs.
#pragma once

#include <atomic>

class ErrorClass;
class INIClass;

namespace providers {

class ModuleManagers {
 public:
  constexpr ModuleManagers() noexcept = default;
  ModuleManagers(const ModuleManagers&) = delete;
  ModuleManagers& operator=(const ModuleManagers&) = delete;

  // Either may be null.
  void Keep(ErrorClass* errors, INIClass* settings) noexcept {
    errors_.store(errors);
    settings_.store(settings);
  }
  void Forget() noexcept { Keep(nullptr, nullptr); }

  ErrorClass* Errors() const noexcept { return errors_.load(); }
  INIClass* Settings() const noexcept { return settings_.load(); }

 private:
  std::atomic<ErrorClass*> errors_{nullptr};
  std::atomic<INIClass*> settings_{nullptr};
};

}  // namespace providers

// Defines module::INIT and module::KILL over one ModuleManagers object.
#define PROVIDER_DEFINE_LIFECYCLE(module, managers)                                          \
  void module::INIT(ErrorClass* errors, INIClass* settings) { (managers).Keep(errors, settings); } \
  void module::KILL() { (managers).Forget(); }
