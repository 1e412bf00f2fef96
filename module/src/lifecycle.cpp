#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "module/module_objects.h"
#include "module/tulva.h"
#include "suite/data.h"
#include "suite/lifecycle.h"

namespace {

// One lock over both once-only flags: INIT and KILL each run whole, one after the other, so the
// siblings never see a shutdown inside a start-up or a start-up inside a shutdown. A call that
// finds the other (or itself) in progress on another thread waits until it has finished; a call
// made from within one of them, on its own thread (an error manager that stops the module while
// the siblings start), runs once the running one has finished, before that returns.
struct Lifecycle {
  std::mutex mutex;
  std::condition_variable idle;
  bool initDone = false;
  bool killDone = false;
  std::optional<std::thread::id> running;  // the thread that runs INIT or KILL now
  struct Deferred {
    bool init = false;
    ErrorClass* errors = nullptr;
    INIClass* settings = nullptr;
    bool kill = false;
  } deferred;
};

Lifecycle& State() {
  static Lifecycle state;
  return state;
}

// The calling thread's file managers, in the suite's order: one look-up, then a pointer each.
void GiveErrorsToFileManagers(ErrorClass* errors) {
  for (FileManager* manager : suite::ThreadFileManagers()) manager->SetErrors(errors);
}

void StartUp(ErrorClass* errors, INIClass* settings) {
  if (errors != nullptr) TULVA::SetModuleErrorManager(errors);
  GiveErrorsToFileManagers(TULVA::ModuleErrorManager());
  // The siblings get the managers as received: an absent one stays absent.
  WOX71::INIT(errors, settings);
  DUNF::INIT(errors, settings);
  PIRDA::INIT(errors, settings);
  RD71::INIT(errors, settings);
  MIZ::INIT(errors, settings);
  SENT8::INIT(errors, settings);
  KEB::INIT(errors, settings);
}

void ShutDown() {
  // The siblings stop in the order they start.
  WOX71::KILL();
  DUNF::KILL();
  PIRDA::KILL();
  RD71::KILL();
  MIZ::KILL();
  SENT8::KILL();
  KEB::KILL();
}

enum class Step { Init, Kill };

// Out of line: the exported entry points stay free of clean-up code.
[[gnu::noinline]] void Run(Step step, ErrorClass* errors, INIClass* settings) {
  Lifecycle& state = State();
  std::unique_lock lock(state.mutex);
  bool& done = step == Step::Init ? state.initDone : state.killDone;
  if (state.running == std::this_thread::get_id()) {
    // Called back from within INIT or KILL: it cannot wait for itself, so it comes next.
    if (done) return;
    done = true;
    if (step == Step::Init) {
      state.deferred.init = true;
      state.deferred.errors = errors;
      state.deferred.settings = settings;
    } else {
      state.deferred.kill = true;
    }
    return;
  }
  state.idle.wait(lock, [&] { return !state.running.has_value(); });
  if (done) return;
  done = true;
  state.running = std::this_thread::get_id();

  std::optional<Step> next = step;
  while (next) {
    lock.unlock();
    if (*next == Step::Init) {
      StartUp(errors, settings);
    } else {
      ShutDown();
    }
    lock.lock();
    next.reset();
    if (state.deferred.init) {
      state.deferred.init = false;
      errors = state.deferred.errors;
      settings = state.deferred.settings;
      next = Step::Init;
    } else if (state.deferred.kill) {
      state.deferred.kill = false;
      next = Step::Kill;
    }
  }
  state.running.reset();
  lock.unlock();
  state.idle.notify_all();
}

}  // namespace

void TULVA::INIT(ErrorClass* errors, INIClass* settings) { Run(Step::Init, errors, settings); }

void TULVA::KILL() { Run(Step::Kill, nullptr, nullptr); }
