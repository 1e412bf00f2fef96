// KEB: trades and skills.
#include "providers/module_managers.h"
#include "suite/lifecycle.h"

#define PROVIDER_IN_KEB PROVIDER_DEFINE_PROCEDURE
#include "providers/define_started_procedures.h"

namespace {
// Initialised at compile time, so it is ready before any INIT call can arrive.
constinit providers::ModuleManagers managers;
}  // namespace

PROVIDER_DEFINE_LIFECYCLE(KEB, managers)
