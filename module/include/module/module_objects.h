// The module's own objects. ModuleErrors and ModuleTranslator live from the module's load to its
// unload; each thread has its own ModuleErrorStatus.
#pragma once

#include <optional>

#include "classlib/error_class.h"
#include "classlib/error_status_class.h"
#include "classlib/translator_class.h"
#include "runtime/per_thread.h"
#include "suite/exported.h"

namespace TULVA {

// Constructed when the module loads, the translator first, and destroyed when it unloads.
extern std::optional<ErrorClass> ModuleErrors;
extern std::optional<TranslatorClass> ModuleTranslator;

// The calling thread's error status. A thread that the runtime starts gets its own for as long as
// it runs; ModuleErrors reports to the loading thread's.
extern rt::PerThread<ErrorStatusClass> ModuleErrorStatus;

// The error manager in use: ModuleErrors from the load on, the host's once INIT receives one, and
// none after the unload. Exported by name so that a host or a test reads it with dlsym.
ErrorClass* ModuleErrorManager() SUITE_EXPORT_AS("TULVA:ModuleErrorManager");
void SetModuleErrorManager(ErrorClass* errors);

}  // namespace TULVA
