/*
 * Opens the module's library from the path built into the test, fills the public pointers with the
 * symbols it exports, and lets the library go again. Load refuses to start while a copy is
 * resident, and Unload tells whether the library really left; both ask the dynamic loader through
 * InProcess.
 */
#include "loaded_module.h"

#include <dlfcn.h>

#include <type_traits>

#include "suite/menu_host.h"

namespace {

constexpr const char* Path = TULVA_UNDER_TEST;

}  // namespace

LoadedModule::~LoadedModule() { Unload(); }

std::string LoadedModule::Load() {
  if (library_.Handle() != nullptr || InProcess()) return "a copy of the module is still loaded";
  try {
    library_ = suite::ModuleLibrary::Open(Path);
  } catch (const std::exception& e) {
    return e.what();
  }

  std::string missing;
  auto find = [&](auto& target, const char* name) {
    void* symbol = library_.Find(name);
    // Missing names are gathered instead of stopping at the first, so one run reports them all, as
    // "not exported: A, B".
    if (symbol == nullptr) missing += std::string(missing.empty() ? "" : ", ") + name;
    target = reinterpret_cast<std::remove_reference_t<decltype(target)>>(symbol);
  };
  find(INIT, MenuHost::InitEntry);
  find(KILL, MenuHost::KillEntry);
  find(ModuleErrorManager, "TULVA:ModuleErrorManager");
  // Variables keep their C++ names (the sanitizers cannot instrument a quoted one).
  find(ModuleErrors, "_ZN5TULVA12ModuleErrorsE");
  find(ModuleErrorStatus, "_ZN5TULVA17ModuleErrorStatusE");
  return missing.empty() ? std::string() : "not exported: " + missing;
}

bool LoadedModule::Unload() {
  // These point into the library's mapping and would dangle once it is closed.
  INIT = nullptr;
  KILL = nullptr;
  ModuleErrorManager = nullptr;
  ModuleErrors = nullptr;
  ModuleErrorStatus = nullptr;
  library_.Close();
  return !InProcess();
}

bool LoadedModule::InProcess() {
  // RTLD_NOLOAD loads nothing: it gives a handle if the library is already resident, else null.
  // That handle counts as a reference, so it must be closed or the library would stay.
  void* handle = dlopen(Path, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}
