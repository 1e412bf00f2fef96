// The seven siblings' start-up and shutdown, recorded with the managers exactly as received.
#include "doubles/call_log.h"
#include "suite/lifecycle.h"

#define DOUBLES_DEFINE_LIFECYCLE(module)                                      \
  void module::INIT(ErrorClass* errors, INIClass* settings) {                 \
    doubles::Record({.what = #module ":INIT", .errors = errors, .settings = settings}); \
  }                                                                           \
  void module::KILL() { doubles::Record({.what = #module ":KILL"}); }

DOUBLES_DEFINE_LIFECYCLE(WOX71)
DOUBLES_DEFINE_LIFECYCLE(DUNF)
DOUBLES_DEFINE_LIFECYCLE(PIRDA)
DOUBLES_DEFINE_LIFECYCLE(RD71)
DOUBLES_DEFINE_LIFECYCLE(MIZ)
DOUBLES_DEFINE_LIFECYCLE(SENT8)
DOUBLES_DEFINE_LIFECYCLE(KEB)

#undef DOUBLES_DEFINE_LIFECYCLE
