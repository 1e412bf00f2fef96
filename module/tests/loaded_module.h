// The module under test, loaded fresh from its own library by path and unloaded again, so that a
// case starts with the once-only flags cleared and the load step just run.
#pragma once

#include <optional>
#include <string>

#include "classlib/error_class.h"
#include "classlib/error_status_class.h"
#include "module/tulva.h"
#include "runtime/per_thread.h"
#include "suite/module_library.h"

class LoadedModule {
 public:
  LoadedModule() = default;
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  // Loads a fresh copy; empty, or what went wrong (a copy still loaded counts as wrong).
  std::string Load();
  // True when no copy of the library is left in the process afterwards.
  bool Unload();
  // Whether any copy of the library is in the process.
  static bool InProcess();

  // The module's entry points and objects, found by their exported names.
  decltype(&TULVA::INIT) INIT = nullptr;
  decltype(&TULVA::KILL) KILL = nullptr;
  ErrorClass* (*ModuleErrorManager)() = nullptr;
  std::optional<ErrorClass>* ModuleErrors = nullptr;
  rt::PerThread<ErrorStatusClass>* ModuleErrorStatus = nullptr;

 private:
  suite::ModuleLibrary library_;
};
