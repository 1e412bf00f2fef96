#include "runtime/per_thread.h"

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

// Instances are taken out under the lock and destroyed after it; a destructor that looks up a
// variable again makes a new instance, which the next round takes.
void ReleaseAllFor(std::uint64_t key) noexcept {
  constexpr int rounds = 8;
  auto& registry = Variables();
  for (int round = 0; round < rounds; ++round) {
    std::vector<PerThreadBase::Detached> doomed;
    try {
      std::lock_guard lock(registry.mutex);
      doomed.reserve(registry.variables.size());
      for (auto* variable : registry.variables) {
        if (auto instance = variable->DetachFor(key)) doomed.push_back(std::move(instance));
      }
    } catch (...) {
    }
    if (doomed.empty()) return;
    doomed.clear();
  }
}

// Destroyed when its thread ends, whoever started the thread.
struct ThreadEndWatch {
  ~ThreadEndWatch() { ReleaseAllFor(ThreadKey()); }
};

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
  thread_local ThreadEndWatch watch;
  (void)watch;
}

void ReleaseCallingThreadInstances() noexcept { ReleaseAllFor(ThreadKey()); }

}  // namespace rt::detail
