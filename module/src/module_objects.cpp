#include "module/module_objects.h"

#include <atomic>
#include <string>
#include <string_view>

#include "runtime/module.h"
#include "runtime/threads.h"

namespace TULVA {

constinit std::optional<ErrorClass> ModuleErrors;
constinit std::optional<TranslatorClass> ModuleTranslator;
rt::PerThread<ErrorStatusClass> ModuleErrorStatus;

namespace {
constinit std::atomic<ErrorClass*> errorManager{nullptr};
// The module's fault reporter: one subscriber among the host's and any other.
constinit rt::Subscription faultReports;
}  // namespace

ErrorClass* ModuleErrorManager() { return errorManager.load(); }

void SetModuleErrorManager(ErrorClass* errors) { errorManager.store(errors); }

namespace {

// A procedure that ended its thread by throwing is reported through the error manager in use at
// the time, written to its log only: the thread has gone, nobody is there to answer a box.
void ReportThreadFault(rt::ThreadNumber thread, std::string_view what) {
  ErrorClass* errors = errorManager.load();
  const std::string text =
      "El hilo " + std::to_string(thread) + " termino por una excepcion: " + std::string(what);
  if (errors != nullptr) {
    errors->Report(text);
  }
}

void Load() {
  ModuleTranslator.emplace();
  ModuleErrors.emplace();
  ModuleErrors->Init(&ModuleErrorStatus.Get());
  ErrorClass* none = nullptr;
  errorManager.compare_exchange_strong(none, &*ModuleErrors);
  ModuleTranslator->Init();
  faultReports = rt::SubscribeFaults(ReportThreadFault);
}

void Unload() {
  // Nothing of this module may be called once it is gone; the others' reporters stay.
  faultReports.Release();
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
