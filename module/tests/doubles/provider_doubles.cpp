// The option providers' procedures: each records the texts it was started with, on its thread.
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "doubles/call_log.h"
#include "doubles/siblings.h"
#include "suite/providers.h"

namespace doubles {
namespace {

// Absent texts are skipped, so position alone does not tell first from second: with only second
// set to "a", the list is {"a"}.
[[gnu::noinline]] void RecordProcedure(const char* what, const rt::ProcedureParams& params) {
  std::vector<std::string> arguments;
  if (params.first) arguments.push_back(*params.first);
  if (params.second) arguments.push_back(*params.second);
  Record({.what = what, .arguments = std::move(arguments), .runtimeThread = rt::ThisThread()});
}

// Guards genAyudaAction, which a test may set on one thread while GENAYUDA reads it on another.
std::mutex genAyudaMutex;
std::function<void(rt::Queue<MenuEntry>&)> genAyudaAction;

std::mutex startedMutex;
std::vector<rt::ThreadNumber> startedThreads;

struct Known {
  rt::Procedure procedure;
  const char* name;
};

}  // namespace
}  // namespace doubles

// Stringizing builds the logged name: DUNF and SLCHEVE give "DUNF:SLCHEVE", spelled just as
// ProcedureName spells it.
#define DOUBLES_DEFINE_PROCEDURE(module, name) \
  void module::name(const rt::ProcedureParams& params) { doubles::RecordProcedure(#module ":" #name, params); }
SUITE_STARTED_PROCEDURES(DOUBLES_DEFINE_PROCEDURE)
#undef DOUBLES_DEFINE_PROCEDURE

namespace MIZ {
namespace {
[[gnu::noinline]] void RecordGenAyuda(std::string procedure, std::string title, rt::Queue<MenuEntry>& menu) {
  auto rows = std::make_shared<std::vector<MenuEntry>>();
  // Queue rows count from 1: three records are read at 1, 2 and 3. An empty queue gives an empty
  // vector, not a null menu.
  for (long row = 1; row <= menu.Records(); ++row) rows->push_back(menu.At(row));
  doubles::Record({.what = "MIZ:GENAYUDA",
                   .arguments = {std::move(procedure), std::move(title)},
                   .runtimeThread = rt::ThisThread(),
                   .menu = std::move(rows)});
}
}  // namespace

void GENAYUDA(std::string procedure, std::string title, rt::Queue<MenuEntry>& menu) {
  RecordGenAyuda(std::move(procedure), std::move(title), menu);
  std::function<void(rt::Queue<MenuEntry>&)> action;
  {
    // The action is copied under the lock and run after its release, so it may call OnGenAyuda
    // itself without deadlocking.
    std::lock_guard lock(doubles::genAyudaMutex);
    action = doubles::genAyudaAction;
  }
  if (action) action(menu);
}
}  // namespace MIZ

namespace doubles {

void OnGenAyuda(std::function<void(rt::Queue<MenuEntry>&)> action) {
  std::lock_guard lock(genAyudaMutex);
  genAyudaAction = std::move(action);
}

std::string ProcedureName(rt::Procedure procedure) {
// Expands the same procedure list into a table searched by address, so a procedure added to the
// list is defined and named together.
#define DOUBLES_KNOWN(module, name) Known{&module::name, #module ":" #name},
  static const Known known[] = {SUITE_STARTED_PROCEDURES(DOUBLES_KNOWN)};
#undef DOUBLES_KNOWN
  for (const auto& entry : known) {
    if (entry.procedure == procedure) return entry.name;
  }
  return {};
}

void RecordStart(const rt::ThreadEvent& event) {
  // Thread ends are ignored, as are starts that carry no procedure.
  if (!event.started || event.procedure == nullptr) return;
  // The event holds the address as an untyped const pointer; const is cast away before it becomes
  // a function pointer again.
  const std::string name = ProcedureName(reinterpret_cast<rt::Procedure>(const_cast<void*>(event.procedure)));
  if (name.empty()) return;  // not a procedure of the siblings (the menu's own thread)
  std::vector<std::string> arguments;
  if (event.params.first) arguments.push_back(*event.params.first);
  if (event.params.second) arguments.push_back(*event.params.second);
  // Heard on the new thread before the procedure runs, so the start comes before what it records.
  Record({.what = "Start",
          .label = name,
          .arguments = std::move(arguments),
          .runtimeThread = event.starter,
          .stackBytes = event.stackRequested,
          .caption = event.caption});
  // Record has already released the log's mutex, so the two locks are never held together. A
  // reader in between can see the "Start" call before its thread number.
  std::lock_guard lock(startedMutex);
  startedThreads.push_back(event.thread);
}

// Independent of ClearCalls: emptying the log leaves these numbers in place.
void ForgetStartedThreads() {
  std::lock_guard lock(startedMutex);
  startedThreads.clear();
}

std::vector<rt::ThreadNumber> StartedThreads() {
  std::lock_guard lock(startedMutex);
  return startedThreads;
}

}  // namespace doubles
