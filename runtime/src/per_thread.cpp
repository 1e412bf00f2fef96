#include "runtime/per_thread.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>
#include <vector>

#include "thread_state.h"

namespace rt::detail {
namespace {

struct VariableRegistry {
  std::mutex mutex;
  std::unordered_set<PerThreadBase*> variables;
};

// Never destroyed: threads may end, and variables unregister, during the process's exit.
VariableRegistry& Variables() {
  static auto* registry = new VariableRegistry;
  return *registry;
}

std::atomic<std::uint64_t> nextKey{1};

// The variables in which the calling thread has made an instance, so that its end visits those
// alone and not every variable of the process. Destroyed when its thread ends, whoever started it.
struct ThreadEndWatch {
  std::vector<PerThreadBase*> used;
  ~ThreadEndWatch();
};

ThreadEndWatch& CallingThreadWatch() {
  thread_local ThreadEndWatch watch;
  return watch;
}

// Instances are taken out under the lock and destroyed after it; a destructor that looks up a
// variable again makes a new instance, which the next round takes. A variable destroyed since the
// thread used it is no longer in the registry and is passed over.
void ReleaseOwn(std::vector<PerThreadBase*>& used) noexcept {
  constexpr int rounds = 8;
  const auto key = ThreadKey();
  auto& registry = Variables();
  for (int round = 0; round < rounds && !used.empty(); ++round) {
    std::vector<PerThreadBase*> these;
    these.swap(used);
    std::vector<PerThreadBase::Detached> doomed;
    try {
      std::lock_guard lock(registry.mutex);
      doomed.reserve(these.size());
      for (auto* variable : these) {
        if (registry.variables.count(variable) == 0) continue;
        if (auto instance = variable->DetachFor(key)) doomed.push_back(std::move(instance));
      }
    } catch (...) {
    }
    doomed.clear();
  }
}

ThreadEndWatch::~ThreadEndWatch() { ReleaseOwn(used); }

}  // namespace

std::uint64_t ThreadKey() noexcept {
  thread_local const std::uint64_t key = nextKey.fetch_add(1, std::memory_order_relaxed);
  return key;
}

PerThreadBase::PerThreadBase() {
  auto& registry = Variables();
  std::lock_guard lock(registry.mutex);
  registry.variables.insert(this);
}

PerThreadBase::~PerThreadBase() { Unregister(); }

void PerThreadBase::Unregister() noexcept {
  auto& registry = Variables();
  std::lock_guard lock(registry.mutex);
  registry.variables.erase(this);
}

void PerThreadBase::WatchCallingThread() {
  auto& used = CallingThreadWatch().used;
  if (std::find(used.begin(), used.end(), this) == used.end()) used.push_back(this);
}

void ReleaseCallingThreadInstances() noexcept { ReleaseOwn(CallingThreadWatch().used); }

}  // namespace rt::detail
