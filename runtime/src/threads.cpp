#include "runtime/threads.h"

#include <pthread.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <exception>
#include <iostream>
#include <mutex>
#include <unordered_map>

#include "thread_state.h"

namespace rt {
namespace detail {
namespace {

struct ThreadRegistry {
  std::mutex mutex;
  std::condition_variable ended;
  ThreadNumber next = 1;
  std::unordered_map<ThreadNumber, std::shared_ptr<ThreadState>> threads;
  std::unordered_map<WindowId, std::weak_ptr<ThreadState>> windows;
  FaultReporter reporter;
};

ThreadRegistry& Registry() {
  static auto* registry = new ThreadRegistry;
  return *registry;
}

std::shared_ptr<ThreadState> NewThread() {
  auto& registry = Registry();
  std::lock_guard lock(registry.mutex);
  auto state = std::make_shared<ThreadState>(registry.next++);
  registry.threads.emplace(state->number, state);
  return state;
}

void Forget(ThreadNumber number) {
  auto& registry = Registry();
  {
    std::lock_guard lock(registry.mutex);
    registry.threads.erase(number);
  }
  registry.ended.notify_all();
}

thread_local std::shared_ptr<ThreadState> current;

// Ends the runtime's record of a thread that the runtime adopted rather than started.
struct AdoptedThreadEnd {
  ThreadNumber number = 0;
  ~AdoptedThreadEnd() {
    if (number != 0) Forget(number);
  }
};

void Report(ThreadNumber number, std::string_view what) {
  FaultReporter reporter;
  {
    auto& registry = Registry();
    std::lock_guard lock(registry.mutex);
    reporter = registry.reporter;
  }
  if (reporter) {
    reporter(number, what);
  } else {
    std::cerr << "thread " << number << " ended by an exception: " << what << '\n';
  }
}

struct StartContext {
  std::shared_ptr<ThreadState> state;
  std::function<void()> body;
  std::string name;
};

void* RunStarted(void* argument) {
  std::unique_ptr<StartContext> context(static_cast<StartContext*>(argument));
  current = context->state;
  const ThreadNumber number = context->state->number;
  if (!context->name.empty()) pthread_setname_np(pthread_self(), context->name.substr(0, 15).c_str());
  NotifyThreadAttach();
  try {
    context->body();
  } catch (const std::exception& e) {
    Report(number, e.what());
  } catch (...) {
    Report(number, "an exception of unknown type");
  }
  NotifyThreadDetach();
  context.reset();
  ReleaseCallingThreadInstances();
  current.reset();
  Forget(number);
  return nullptr;
}

// The thread that loads the runtime is thread 1.
[[maybe_unused]] const bool loadingThreadAdopted = (CurrentThread(), true);

}  // namespace

std::shared_ptr<ThreadState> CurrentThread() {
  if (!current) {
    thread_local AdoptedThreadEnd end;
    current = NewThread();
    end.number = current->number;
  }
  return current;
}

std::shared_ptr<ThreadState> FindThread(ThreadNumber number) {
  if (number == 0) return CurrentThread();
  auto& registry = Registry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.threads.find(number);
  return it == registry.threads.end() ? nullptr : it->second;
}

void RegisterWindow(WindowId window, const std::shared_ptr<ThreadState>& owner) {
  auto& registry = Registry();
  std::lock_guard lock(registry.mutex);
  registry.windows[window] = owner;
}

void UnregisterWindow(WindowId window) {
  auto& registry = Registry();
  std::lock_guard lock(registry.mutex);
  registry.windows.erase(window);
}

std::shared_ptr<ThreadState> WindowOwner(WindowId window) {
  auto& registry = Registry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.windows.find(window);
  return it == registry.windows.end() ? nullptr : it->second.lock();
}

}  // namespace detail

ThreadNumber ThisThread() { return detail::CurrentThread()->number; }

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

ThreadNumber Start(std::function<void()> body, std::size_t stackBytes, std::string name) {
  auto state = detail::NewThread();
  const ThreadNumber number = state->number;
  auto* context = new detail::StartContext{std::move(state), std::move(body), std::move(name)};

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, GrantedStackSize(stackBytes));
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t handle;
  const int failed = pthread_create(&handle, &attr, &detail::RunStarted, context);
  pthread_attr_destroy(&attr);
  if (failed) {
    delete context;
    detail::Forget(number);
    return 0;
  }
  return number;
}

ThreadNumber Start(Procedure procedure, std::size_t stackBytes, ProcedureParams params) {
  if (procedure == nullptr) return 0;
  return Start([procedure, params = std::move(params)] { procedure(params); }, stackBytes);
}

bool IsRunning(ThreadNumber thread) {
  auto& registry = detail::Registry();
  std::lock_guard lock(registry.mutex);
  return registry.threads.count(thread) != 0;
}

bool WaitForEnd(ThreadNumber thread, std::chrono::milliseconds timeout) {
  auto& registry = detail::Registry();
  std::unique_lock lock(registry.mutex);
  return registry.ended.wait_for(lock, timeout, [&] { return registry.threads.count(thread) == 0; });
}

void SetFaultReporter(FaultReporter reporter) {
  auto& registry = detail::Registry();
  std::lock_guard lock(registry.mutex);
  registry.reporter = std::move(reporter);
}

}  // namespace rt
