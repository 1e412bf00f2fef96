#include <atomic>

#include "module/module_objects.h"
#include "module/tulva.h"
#include "suite/data.h"
#include "suite/lifecycle.h"

namespace {

// Each flag is an atomic test-and-set, so two threads calling at once do not race: exactly one
// goes on, and the other returns at once, as any later call does (without waiting for the first).
constinit std::atomic<bool> initDone{false};
constinit std::atomic<bool> killDone{false};

// The calling thread's file managers, in the suite's order.
void GiveErrorsToFileManagers(ErrorClass* errors) {
#define TULVA_SET_ERRORS(label) ACCESS::label.Get().SetErrors(errors);
  SUITE_DATA_FILES(TULVA_SET_ERRORS)
#undef TULVA_SET_ERRORS
}

}  // namespace

void TULVA::INIT(ErrorClass* errors, INIClass* settings) {
  if (initDone.exchange(true)) return;
  if (errors != nullptr) SetModuleErrorManager(errors);
  GiveErrorsToFileManagers(ModuleErrorManager());
  // The siblings get the managers as received: an absent one stays absent.
  WOX71::INIT(errors, settings);
  DUNF::INIT(errors, settings);
  PIRDA::INIT(errors, settings);
  RD71::INIT(errors, settings);
  MIZ::INIT(errors, settings);
  SENT8::INIT(errors, settings);
  KEB::INIT(errors, settings);
}

void TULVA::KILL() {
  if (killDone.exchange(true)) return;
  // The siblings stop in the order they start.
  WOX71::KILL();
  DUNF::KILL();
  PIRDA::KILL();
  RD71::KILL();
  MIZ::KILL();
  SENT8::KILL();
  KEB::KILL();
}
