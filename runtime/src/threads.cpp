#include "runtime/threads.h"

#include <pthread.h>

#include <algorithm>
#include <time.h>

#include <climits>
#include <condition_variable>
#include <exception>
#include <iostream>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "runtime/display.h"
#include "runtime/secrets.h"
#include "thread_state.h"

namespace rt {
namespace detail {
namespace {

struct ThreadRegistry {
  std::mutex mutex;
  // Signalled when a thread ends and when a window registers (a shutdown asks it to close too).
  std::condition_variable changed;
  ThreadNumber next = 1;
  std::unordered_map<ThreadNumber, std::shared_ptr<ThreadState>> threads;
  std::unordered_set<ThreadNumber> started;  // those of `threads` that the runtime started
  std::unordered_map<WindowId, std::weak_ptr<ThreadState>> windows;
  // Started threads that have left the runtime but whose system thread may still be ending; each
  // is joined by whoever waits for it, by the next Start, or by Shutdown.
  std::unordered_map<ThreadNumber, pthread_t> exiting;
  std::unordered_set<ThreadNumber> joining;  // taken out of `exiting`, being joined now
};

HookList<ThreadNumber, std::string_view>& Reporters() {
  static auto* reporters = new HookList<ThreadNumber, std::string_view>;
  return *reporters;
}

HookList<const ThreadEvent&>& Observers() {
  static auto* observers = new HookList<const ThreadEvent&>;
  return *observers;
}

// Allocated once and never destroyed, so threads that still run while the process destroys its
// statics can go on using it; the two hook lists above work the same way.
ThreadRegistry& Registry() {
  static auto* registry = new ThreadRegistry;
  return *registry;
}

std::shared_ptr<ThreadState> NewThread(bool started, std::string caption = {}) {
  auto& registry = Registry();
  std::lock_guard lock(registry.mutex);
  auto state = std::make_shared<ThreadState>(registry.next++);
  state->perTurn = started;
  state->caption = std::move(caption);
  registry.threads.emplace(state->number, state);
  if (started) registry.started.insert(state->number);
  return state;
}

void Forget(ThreadNumber number, std::optional<pthread_t> self = std::nullopt) {
  auto& registry = Registry();
  {
    std::lock_guard lock(registry.mutex);
    registry.threads.erase(number);
    registry.started.erase(number);
    if (self) registry.exiting.emplace(number, *self);
  }
  registry.changed.notify_all();
}

using Clock = std::chrono::steady_clock;

// Joins the system threads of `numbers` (of every exiting thread when empty) that end by
// `deadline`; `wait` false: only those that have ended already. A thread not joined in time stays
// for the next try. Called without the registry's lock.
void JoinExiting(const std::vector<ThreadNumber>& numbers, bool wait, Clock::time_point deadline) {
  auto& registry = Registry();
  std::vector<std::pair<ThreadNumber, pthread_t>> taken;
  {
    std::lock_guard lock(registry.mutex);
    if (numbers.empty()) {
      taken.assign(registry.exiting.begin(), registry.exiting.end());
      registry.exiting.clear();
    } else {
      for (const auto number : numbers) {
        auto it = registry.exiting.find(number);
        if (it == registry.exiting.end()) continue;
        taken.emplace_back(*it);
        registry.exiting.erase(it);
      }
    }
    for (const auto& [number, handle] : taken) registry.joining.insert(number);
  }
  if (taken.empty()) return;
  std::vector<std::pair<ThreadNumber, pthread_t>> left;
  for (const auto& [number, handle] : taken) {
    int failed = 0;
    if (wait) {
      // The join's clock is the system's; the bound is turned into it here.
      const auto remaining = std::max(Clock::duration::zero(), deadline - Clock::now());
      timespec until{};
      ::clock_gettime(CLOCK_REALTIME, &until);
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(remaining).count() + until.tv_nsec;
      until.tv_sec += static_cast<time_t>(ns / 1000000000);
      until.tv_nsec = static_cast<long>(ns % 1000000000);
      failed = pthread_timedjoin_np(handle, nullptr, &until);
    } else {
      failed = pthread_tryjoin_np(handle, nullptr);
    }
    if (failed) left.emplace_back(number, handle);
  }
  {
    std::lock_guard lock(registry.mutex);
    for (const auto& [number, handle] : taken) registry.joining.erase(number);
    for (const auto& entry : left) registry.exiting.insert(entry);
  }
  registry.changed.notify_all();
}

// Null until RunStarted sets it or CurrentThread adopts the thread.
thread_local std::shared_ptr<ThreadState> current;

// Ends the runtime's record of a thread that the runtime adopted rather than started.
struct AdoptedThreadEnd {
  ThreadNumber number = 0;
  ~AdoptedThreadEnd() {
    if (number != 0) Forget(number);
  }
};

// One write, so that lines of several threads do not interleave.
void DefaultReport(ThreadNumber number, std::string_view what) noexcept {
  try {
    std::cerr << ("fallo en el hilo " + std::to_string(number) + ": " + std::string(what) + "\n");
  } catch (...) {
  }
}

void Observe(const ThreadEvent& event) {
  Observers().Call(
      [&](const std::exception_ptr& thrown) {
        // Rethrowing is the way to get from an exception_ptr back to a typed exception and its
        // text.
        try {
          std::rethrow_exception(thrown);
        } catch (const std::exception& e) {
          ReportFault(event.thread, std::string("el observador de hilos fallo: ") + e.what());
        } catch (...) {
          ReportFault(event.thread, "el observador de hilos fallo con una excepcion de tipo desconocido");
        }
      },
      event);
}

std::optional<std::string> Masked(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return MaskSecrets(*text);
}

struct StartContext {
  std::shared_ptr<ThreadState> state;
  std::function<void()> body;
  std::string name;
  std::string caption;
  const void* procedure = nullptr;
  ProcedureParams params;  // a copy for the observer; the body holds its own
  std::size_t stackRequested = 0;
  ThreadNumber starter = 0;
};

void* RunStarted(void* argument) {
  std::unique_ptr<StartContext> context(static_cast<StartContext*>(argument));
  current = context->state;
  const ThreadNumber number = context->state->number;
  if (!context->name.empty()) pthread_setname_np(pthread_self(), context->name.substr(0, 15).c_str());
  ThreadEvent event;
  try {
    event = ThreadEvent{.thread = number,
                        .started = true,
                        .procedure = context->procedure,
                        .name = context->name,
                        .caption = MaskSecrets(context->caption),
                        .params = {Masked(context->params.first), Masked(context->params.second)},
                        .stackRequested = context->stackRequested,
                        .starter = context->starter};
  } catch (...) {
    event = ThreadEvent{.thread = number,
                        .procedure = context->procedure,
                        .stackRequested = context->stackRequested,
                        .starter = context->starter};
  }
  Observe(event);
  NotifyThreadAttach();
  try {
    context->body();
  } catch (const std::exception& e) {
    ReportFault(number, e.what());
  } catch (...) {
    ReportFault(number, "una excepcion de tipo desconocido");
  }
  // A window the body left open shows as the body left it: its thread will not wait again.
  try {
    PublishCallingThread();
  } catch (...) {
  }
  NotifyThreadDetach();
  context.reset();
  ReleaseCallingThreadInstances();
  event.started = false;
  Observe(event);
  current.reset();
  Forget(number, pthread_self());
  return nullptr;
}

// At the process's exit the threads that ended since the last start are joined, briefly: none is
// left unjoined behind the process's back.
struct JoinAtExit {
  ~JoinAtExit() { JoinExiting({}, true, Clock::now() + std::chrono::milliseconds(100)); }
} joinAtExit;

// The thread that loads the runtime is thread 1.
[[maybe_unused]] const bool loadingThreadAdopted = (CurrentThread(), true);

ThreadNumber StartThread(std::unique_ptr<StartContext> context, std::size_t stackBytes) {
  // Threads that ended since the last start give back their stacks here, whoever waited for them.
  JoinExiting({}, false, Clock::now());
  context->stackRequested = stackBytes;
  context->starter = ThisThread();
  context->state = NewThread(true, context->caption);
  const ThreadNumber number = context->state->number;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, GrantedStackSize(stackBytes));
  pthread_t handle;
  const int failed = pthread_create(&handle, &attr, &RunStarted, context.get());
  pthread_attr_destroy(&attr);
  if (failed) {
    context.reset();
    Forget(number);
    return 0;
  }
  context.release();  // the new thread owns it now
  return number;
}

// The windows not yet asked to close; requires the registry's mutex held.
std::vector<WindowId> UnaskedWindows(ThreadRegistry& registry, std::unordered_set<WindowId>& asked) {
  std::vector<WindowId> fresh;
  for (const auto& [window, owner] : registry.windows) {
    // The insert succeeds just once per window, so later rounds return only windows registered
    // since.
    if (asked.insert(window).second) fresh.push_back(window);
  }
  return fresh;
}

// Whether every started thread but `self` has ended; requires the registry's mutex held.
bool OthersEnded(const ThreadRegistry& registry, ThreadNumber self) {
  // Adopted threads are not in `started` and so never hold up a shutdown; an empty set counts as
  // ended.
  return std::all_of(registry.started.begin(), registry.started.end(),
                     [self](ThreadNumber thread) { return thread == self; });
}

}  // namespace

std::shared_ptr<ThreadState> CurrentThread() {
  if (!current) {
    // Constructed only on threads that get adopted; its destructor at thread exit removes the
    // record. If NewThread throws, its number stays 0 and it removes nothing.
    thread_local AdoptedThreadEnd end;
    current = NewThread(false);
    end.number = current->number;
  }
  return current;
}

std::shared_ptr<ThreadState> FindThread(ThreadNumber number) {
  // Answered before locking, because adopting the caller takes the same non-recursive mutex.
  if (number == 0) return CurrentThread();
  auto& registry = Registry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.threads.find(number);
  return it == registry.threads.end() ? nullptr : it->second;
}

void RegisterWindow(WindowId window, const std::shared_ptr<ThreadState>& owner) {
  auto& registry = Registry();
  {
    std::lock_guard lock(registry.mutex);
    registry.windows[window] = owner;
  }
  registry.changed.notify_all();
}

void UnregisterWindow(WindowId window) {
  auto& registry = Registry();
  std::lock_guard lock(registry.mutex);
  registry.windows.erase(window);
}

// Null for an unknown window and also when the owner's record is gone. The returned pointer keeps
// the record alive after the lock is released.
std::shared_ptr<ThreadState> WindowOwner(WindowId window) {
  auto& registry = Registry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.windows.find(window);
  return it == registry.windows.end() ? nullptr : it->second.lock();
}

}  // namespace detail

ThreadNumber ThisThread() { return detail::CurrentThread()->number; }

// Grants the larger of the request and the platform's default, which is read once. With a default
// of 8 MiB, a request for 1 MiB gives 8 and one for 16 MiB gives 16.
std::size_t GrantedStackSize(std::size_t requested) noexcept {
  static const std::size_t platformDefault = [] {
    pthread_attr_t attr;
    std::size_t size = 0;
    if (pthread_attr_init(&attr) == 0) {
      pthread_attr_getstacksize(&attr, &size);
      pthread_attr_destroy(&attr);
    }
    return std::max<std::size_t>(size, PTHREAD_STACK_MIN);
  }();
  return std::max(requested, platformDefault);
}

// An empty body still starts a thread; calling it throws std::bad_function_call, which RunStarted
// reports as a fault.
ThreadNumber Start(std::function<void()> body, std::size_t stackBytes, std::string name) {
  auto context = std::make_unique<detail::StartContext>();
  context->body = std::move(body);
  context->name = std::move(name);
  return detail::StartThread(std::move(context), stackBytes);
}

ThreadNumber Start(Procedure procedure, std::size_t stackBytes, ProcedureParams params, std::string caption) {
  if (procedure == nullptr) return 0;
  auto context = std::make_unique<detail::StartContext>();
  context->procedure = reinterpret_cast<const void*>(procedure);
  context->caption = std::move(caption);
  context->params = params;
  context->body = [procedure, params = std::move(params)] { procedure(params); };
  return detail::StartThread(std::move(context), stackBytes);
}

std::string ThisThreadCaption() { return detail::CurrentThread()->caption; }

std::string ProcedureTitle(std::string_view caption, std::string_view name) {
  if (caption.empty() || caption == name) return std::string(name);
  if (name.empty()) return std::string(caption);
  std::string title(caption);
  title += " (";
  title += name;
  title += ')';
  return title;
}

bool IsRunning(ThreadNumber thread) {
  auto& registry = detail::Registry();
  std::lock_guard lock(registry.mutex);
  return registry.threads.count(thread) != 0;
}

bool WaitForEnd(ThreadNumber thread, std::chrono::milliseconds timeout) {
  const auto deadline = detail::Clock::now() + timeout;
  auto& registry = detail::Registry();
  std::unique_lock lock(registry.mutex);
  // Ended once the runtime has forgotten it and its system thread is gone: joined here, or by
  // another waiter.
  const auto gone = [&] {
    return registry.threads.count(thread) == 0 && registry.exiting.count(thread) == 0 &&
           registry.joining.count(thread) == 0;
  };
  while (!gone()) {
    if (detail::Clock::now() >= deadline) return false;
    if (registry.threads.count(thread) == 0 && registry.exiting.count(thread) != 0) {
      lock.unlock();
      detail::JoinExiting({thread}, true, deadline);
      lock.lock();
      continue;
    }
    if (registry.changed.wait_until(lock, deadline) == std::cv_status::timeout) return gone();
  }
  return true;
}

Subscription SubscribeFaults(FaultReporter reporter) { return detail::Reporters().Add(std::move(reporter)); }

void ReportFault(ThreadNumber thread, std::string_view what) noexcept {
  std::string masked;
  try {
    masked = MaskSecrets(what);
  } catch (...) {
    masked = "(texto no disponible)";  // never the unmasked text
  }
  bool threw = false;
  std::size_t called = 0;
  try {
    called = detail::Reporters().Call([&](const std::exception_ptr&) { threw = true; }, thread,
                                      std::string_view(masked));
  } catch (...) {
    threw = true;
  }
  // Standard error is the fallback when no reporter was called or one of them threw, so a fault is
  // written there even if other reporters received it.
  if (called == 0 || threw) detail::DefaultReport(thread, masked);
  if (threw) detail::DefaultReport(thread, "el notificador de fallos fallo al recibir el fallo anterior");
}

Subscription SubscribeThreads(ThreadObserver observer) { return detail::Observers().Add(std::move(observer)); }

std::vector<ThreadNumber> Shutdown(std::chrono::milliseconds bound) {
  using Clock = std::chrono::steady_clock;
  // Boxes asked after the first release are released on the next round.
  constexpr auto round = std::chrono::milliseconds(50);
  const auto deadline = Clock::now() + bound;
  const ThreadNumber self = ThisThread();
  auto& registry = detail::Registry();
  std::unordered_set<WindowId> asked;
  while (true) {
    std::vector<WindowId> windows;
    {
      std::lock_guard lock(registry.mutex);
      windows = detail::UnaskedWindows(registry, asked);
    }
    for (const auto window : windows) PostToWindow(window, EventRecord{.code = Event::CloseWindow});
    if (auto display = CurrentDisplay()) display->ReleaseWaiting();

    std::unique_lock lock(registry.mutex);
    const auto until = std::min(deadline, Clock::now() + round);
    registry.changed.wait_until(lock, until, [&] {
      if (detail::OthersEnded(registry, self)) return true;
      return std::any_of(registry.windows.begin(), registry.windows.end(),
                         [&](const auto& entry) { return asked.count(entry.first) == 0; });
    });
    if (detail::OthersEnded(registry, self)) {
      lock.unlock();
      detail::JoinExiting({}, true, deadline);
      return {};
    }
    if (Clock::now() >= deadline) break;
  }

  std::vector<ThreadNumber> remaining;
  {
    std::lock_guard lock(registry.mutex);
    for (const auto thread : registry.started) {
      if (thread != self) remaining.push_back(thread);
    }
  }
  std::sort(remaining.begin(), remaining.end());
  for (const auto thread : remaining) ReportFault(thread, "el hilo sigue en marcha tras el cierre del sistema");
  return remaining;
}

}  // namespace rt
