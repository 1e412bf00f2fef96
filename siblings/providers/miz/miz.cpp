// MIZ: the help of the system.
#include "miz_managers.h"
#include "suite/lifecycle.h"

#define PROVIDER_IN_MIZ PROVIDER_DEFINE_PROCEDURE
#include "providers/define_started_procedures.h"

namespace miz {
constinit providers::ModuleManagers managers;
}  // namespace miz

PROVIDER_DEFINE_LIFECYCLE(MIZ, miz::managers)
