// SENT8: skills and languages of the staff; it also provides PQ9's skill list.
#include "providers/module_managers.h"
#include "suite/lifecycle.h"

#define PROVIDER_IN_SENT8 PROVIDER_DEFINE_PROCEDURE
#define PROVIDER_IN_PQ9 PROVIDER_DEFINE_PROCEDURE
#include "providers/define_started_procedures.h"

namespace {
constinit providers::ModuleManagers managers;
}  // namespace

PROVIDER_DEFINE_LIFECYCLE(SENT8, managers)
