// Threads of the runtime: numbered 1 (the thread that started the runtime), then 2, 3, ... in
// order of start; 0 means "no thread".
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/hooks.h"

namespace rt {

using ThreadNumber = long;

// The zero, one or two texts that a procedure started on a new thread receives. A parameter that
// was not given is absent, which is not the same as an empty text.
struct ProcedureParams {
  std::optional<std::string> first;
  std::optional<std::string> second;
  int Count() const noexcept { return first ? (second ? 2 : 1) : 0; }
};

using Procedure = void (*)(const ProcedureParams&);

// The calling thread's number; a thread that the runtime did not start gets the next number on
// its first call.
ThreadNumber ThisThread();

// Starts `procedure` on a new thread and returns its number at once; 0 when no thread could be
// made. The stack size is a request: the thread never gets less than the platform's default.
// `caption` is what the person chose to start it by ("Plan de Accion", a menu row's text): kept
// with the thread for what shows it (ThisThreadCaption, ThreadEvent), never handed to the
// procedure as a parameter; empty when it was not chosen by a caption.
ThreadNumber Start(Procedure procedure, std::size_t stackBytes, ProcedureParams params = {}, std::string caption = {});
ThreadNumber Start(std::function<void()> body, std::size_t stackBytes, std::string name = {});

// The caption the calling thread was started by; empty when none was given.
std::string ThisThreadCaption();

// What a person reads for a procedure's thread: the caption it was started by with the
// procedure's name beside it, "Plan de Accion (DUNF:BRWHEPA)"; the one that is given when the
// other is empty, and the name alone when the caption is the name.
std::string ProcedureTitle(std::string_view caption, std::string_view name);

// The stack that a request of `requested` bytes is granted.
std::size_t GrantedStackSize(std::size_t requested) noexcept;

// Whether the thread is known and has not ended.
bool IsRunning(ThreadNumber thread);

// Waits until the thread has ended and its system thread is gone from the process; false when it
// is still running (or still ending) after `timeout`.
bool WaitForEnd(ThreadNumber thread, std::chrono::milliseconds timeout);

// Who hears of a procedure that ended its thread by throwing (thread, what it threw), of a module
// handler that threw, and of threads that outlived a shutdown: every subscriber, in the order they
// subscribed, with the registered secrets masked. While nobody subscribes, one line goes to the
// standard error stream. A reporter that throws is contained: the fault also goes to that line.
using FaultReporter = std::function<void(ThreadNumber, std::string_view)>;
[[nodiscard]] Subscription SubscribeFaults(FaultReporter reporter);
// Hands a fault of `thread` to every reporter.
void ReportFault(ThreadNumber thread, std::string_view what) noexcept;

// Who hears of every thread that the runtime starts and ends (a host that traces its run): every
// subscriber, in the order they subscribed. Called on the new thread before its body runs, and on
// the thread after its body has returned, with the registered secrets masked in the parameters. An
// observer that throws is reported and the others still hear.
struct ThreadEvent {
  ThreadNumber thread = 0;
  bool started = true;         // false: the thread has ended
  const void* procedure = nullptr;  // the Procedure started, when one was (for a symbol look-up)
  std::string name;            // the name given to Start, when one was
  std::string caption;         // the caption given to Start, when one was
  ProcedureParams params;
  std::size_t stackRequested = 0;  // the stack size Start was asked for (it grants at least the default)
  ThreadNumber starter = 0;        // the thread that called Start
};
using ThreadObserver = std::function<void(const ThreadEvent&)>;
[[nodiscard]] Subscription SubscribeThreads(ThreadObserver observer);

// Ends the runtime's threads: asks every window of every runtime thread to close (the
// close-window event), releases threads waiting for a message box, and waits up to `bound` for
// every runtime thread but the caller to end. Returns the threads still running then, each also
// reported to the fault reporters. Threads the runtime adopted rather than started are not waited
// for. Windows opened while it waits are asked too; boxes asked while it waits are released too.
std::vector<ThreadNumber> Shutdown(std::chrono::milliseconds bound);

}  // namespace rt
