// The seven siblings' start-up and shutdown, recorded with the managers exactly as received.
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "doubles/call_log.h"
#include "doubles/siblings.h"
#include "suite/lifecycle.h"

namespace {

std::mutex duringMutex;
std::function<void(const std::string&)> during;

// Out of line, so that the exported procedures need no clean-up code: optimising compilers move
// such code to a part named after the quoted exported name, which the assembler rejects.
[[gnu::noinline]] void RecordLifecycle(const char* what, ErrorClass* errors, INIClass* settings) {
  doubles::Record({.what = what, .errors = errors, .settings = settings});
  std::function<void(const std::string&)> action;
  {
    std::lock_guard lock(duringMutex);
    action = during;
  }
  if (action) action(what);
}

}  // namespace

void doubles::OnLifecycleCall(std::function<void(const std::string&)> action) {
  std::lock_guard lock(duringMutex);
  during = std::move(action);
}

#define DOUBLES_DEFINE_LIFECYCLE(module)                                                             \
  void module::INIT(ErrorClass* errors, INIClass* settings) { RecordLifecycle(#module ":INIT", errors, settings); } \
  void module::KILL() { RecordLifecycle(#module ":KILL", nullptr, nullptr); }

DOUBLES_DEFINE_LIFECYCLE(WOX71)
DOUBLES_DEFINE_LIFECYCLE(DUNF)
DOUBLES_DEFINE_LIFECYCLE(PIRDA)
DOUBLES_DEFINE_LIFECYCLE(RD71)
DOUBLES_DEFINE_LIFECYCLE(MIZ)
DOUBLES_DEFINE_LIFECYCLE(SENT8)
DOUBLES_DEFINE_LIFECYCLE(KEB)

#undef DOUBLES_DEFINE_LIFECYCLE
