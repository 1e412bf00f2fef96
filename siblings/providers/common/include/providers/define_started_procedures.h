// Defines, in the library that includes it, the started procedures of the modules that library
// provides, each one opening the shared procedure window. Before including it, the library maps
// each prefix it provides to PROVIDER_DEFINE_PROCEDURE:
//   #define PROVIDER_IN_DUNF PROVIDER_DEFINE_PROCEDURE
// Include it once per library.
#pragma once

#include "providers/procedure_window.h"
#include "suite/providers.h"

#define PROVIDER_DEFINE_PROCEDURE(module, name) \
  void module::name(const rt::ProcedureParams& params) { providers::RunProcedureWindow(#module ":" #name, params); }
#define PROVIDER_SKIP_PROCEDURE(module, name)

#ifndef PROVIDER_IN_DUNF
#define PROVIDER_IN_DUNF PROVIDER_SKIP_PROCEDURE
#endif
#ifndef PROVIDER_IN_PQ9
#define PROVIDER_IN_PQ9 PROVIDER_SKIP_PROCEDURE
#endif
#ifndef PROVIDER_IN_SENT8
#define PROVIDER_IN_SENT8 PROVIDER_SKIP_PROCEDURE
#endif
#ifndef PROVIDER_IN_KEB
#define PROVIDER_IN_KEB PROVIDER_SKIP_PROCEDURE
#endif
#ifndef PROVIDER_IN_PIRDA
#define PROVIDER_IN_PIRDA PROVIDER_SKIP_PROCEDURE
#endif
#ifndef PROVIDER_IN_MIZ
#define PROVIDER_IN_MIZ PROVIDER_SKIP_PROCEDURE
#endif

#define PROVIDER_SELECT_PROCEDURE(module, name) PROVIDER_IN_##module(module, name)
SUITE_STARTED_PROCEDURES(PROVIDER_SELECT_PROCEDURE)
#undef PROVIDER_SELECT_PROCEDURE
