#include "loaded_module.h"

#include <dlfcn.h>

#include <type_traits>

namespace {

constexpr const char* Path = TULVA_UNDER_TEST;

std::string LastError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown error";
}

}  // namespace

LoadedModule::~LoadedModule() { Unload(); }

std::string LoadedModule::Load() {
  if (handle_ != nullptr || InProcess()) return "a copy of the module is still loaded";
  handle_ = dlopen(Path, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) return "dlopen " + std::string(Path) + ": " + LastError();

  std::string missing;
  auto find = [&](auto& target, const char* name) {
    void* symbol = dlsym(handle_, name);
    if (symbol == nullptr) missing += std::string(missing.empty() ? "" : ", ") + name;
    target = reinterpret_cast<std::remove_reference_t<decltype(target)>>(symbol);
  };
  find(INIT, "TULVA:INIT");
  find(KILL, "TULVA:KILL");
  find(ModuleErrorManager, "TULVA:ModuleErrorManager");
  // Variables keep their C++ names (the sanitizers cannot instrument a quoted one).
  find(ModuleErrors, "_ZN5TULVA12ModuleErrorsE");
  find(ModuleErrorStatus, "_ZN5TULVA17ModuleErrorStatusE");
  return missing.empty() ? std::string() : "not exported: " + missing;
}

bool LoadedModule::Unload() {
  INIT = nullptr;
  KILL = nullptr;
  ModuleErrorManager = nullptr;
  ModuleErrors = nullptr;
  ModuleErrorStatus = nullptr;
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
  return !InProcess();
}

bool LoadedModule::InProcess() {
  void* handle = dlopen(Path, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}
