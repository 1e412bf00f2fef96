#include "runtime/hooks.h"

#include <algorithm>

namespace rt::detail {
namespace {

// The calling thread's hook calls under way, innermost last. Nothing in it has a destructor: a hook
// may still be called while the process exits, after this thread's own values are gone.
struct RunningHooks {
  static constexpr std::size_t Depth = 64;
  const HookEntry* entries[Depth];
  std::size_t count = 0;
  const HookEntry* const* begin() const { return entries; }
  const HookEntry* const* end() const { return entries + count; }
};
thread_local RunningHooks running;

}  // namespace

void HookListBase::Append(std::shared_ptr<HookEntry> entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
}

std::vector<std::shared_ptr<HookEntry>> HookListBase::Entries() {
  std::lock_guard lock(mutex_);
  return entries_;
}

bool HookListBase::Enter(HookEntry& entry) {
  // Deeper than that, a hook has called into itself without end: it is not called again.
  if (running.count == RunningHooks::Depth) return false;
  {
    std::lock_guard lock(mutex_);
    if (entry.gone) return false;
    ++entry.busy;
  }
  running.entries[running.count++] = &entry;
  return true;
}

void HookListBase::Leave(HookEntry& entry) noexcept {
  --running.count;
  {
    std::lock_guard lock(mutex_);
    --entry.busy;
  }
  idle_.notify_all();
}

void HookListBase::Remove(const std::shared_ptr<HookEntry>& entry) noexcept {
  std::unique_lock lock(mutex_);
  entry->gone = true;
  entries_.erase(std::remove(entries_.begin(), entries_.end(), entry), entries_.end());
  const auto own = std::count(running.begin(), running.end(), entry.get());
  idle_.wait(lock, [&] { return entry->busy <= own; });
}

}  // namespace rt::detail
