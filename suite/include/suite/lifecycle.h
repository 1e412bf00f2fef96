// Start-up and shutdown of the sibling modules. Either manager may be absent.
#pragma once

#include "suite/exported.h"

// Forward declarations are enough, since INIT takes only pointers to these classes.
class ErrorClass;
class INIClass;

// `#module` makes a string literal that joins the suffix: for WOX71, WOX71::INIT is exported as
// "WOX71:INIT" and WOX71::KILL as "WOX71:KILL".
#define SUITE_DECLARE_LIFECYCLE(module)                                         \
  namespace module {                                                            \
  void INIT(ErrorClass* errors, INIClass* settings) SUITE_EXPORT_AS(#module ":INIT"); \
  void KILL() SUITE_EXPORT_AS(#module ":KILL");                                 \
  }

SUITE_DECLARE_LIFECYCLE(WOX71)
SUITE_DECLARE_LIFECYCLE(DUNF)
SUITE_DECLARE_LIFECYCLE(PIRDA)
SUITE_DECLARE_LIFECYCLE(RD71)
SUITE_DECLARE_LIFECYCLE(MIZ)
SUITE_DECLARE_LIFECYCLE(SENT8)
SUITE_DECLARE_LIFECYCLE(KEB)

#undef SUITE_DECLARE_LIFECYCLE
