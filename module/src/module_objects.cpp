#include "module/module_objects.h"

#include <atomic>

#include "runtime/module.h"

namespace TULVA {

constinit std::optional<ErrorClass> ModuleErrors;
constinit std::optional<TranslatorClass> ModuleTranslator;
rt::PerThread<ErrorStatusClass> ModuleErrorStatus;

namespace {
constinit std::atomic<ErrorClass*> errorManager{nullptr};
}  // namespace

ErrorClass* ModuleErrorManager() { return errorManager.load(); }

void SetModuleErrorManager(ErrorClass* errors) { errorManager.store(errors); }

namespace {

void Load() {
  ModuleTranslator.emplace();
  ModuleErrors.emplace();
  ModuleErrors->Init(&ModuleErrorStatus.Get());
  ErrorClass* none = nullptr;
  errorManager.compare_exchange_strong(none, &*ModuleErrors);
  ModuleTranslator->Init();
}

void Unload() {
  if (ModuleTranslator) ModuleTranslator->Kill();
  errorManager.store(nullptr);
  ModuleErrors.reset();
  ModuleTranslator.reset();
}

void Entry(rt::ModuleNotification notification) {
  switch (notification) {
    case rt::ModuleNotification::ProcessAttach:
      Load();
      break;
    case rt::ModuleNotification::ProcessDetach:
      Unload();
      break;
    case rt::ModuleNotification::ThreadAttach:
      ModuleErrorStatus.Get();
      break;
    case rt::ModuleNotification::ThreadDetach:
      ModuleErrorStatus.Release();
      break;
  }
}

// Defined after the objects above, so it is constructed after them and destroyed before them: the
// module's load and unload always find them.
const rt::ModuleRegistration registration{"TULVA", Entry};

}  // namespace

}  // namespace TULVA
