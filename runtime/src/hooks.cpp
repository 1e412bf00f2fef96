/*
 * Counts the calls running in each hook, so that removing a hook can wait until other threads have
 * left it; each successful Enter needs one Leave.
 */
#include "runtime/hooks.h"

#include <algorithm>

#include "calls_under_way.h"

namespace rt::detail {
namespace {

thread_local CallsUnderWay<HookEntry> running;

}  // namespace

void HookListBase::Append(std::shared_ptr<HookEntry> entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
}

std::vector<std::shared_ptr<HookEntry>> HookListBase::Entries() {
  std::lock_guard lock(mutex_);
  // A copy, so the list may change while the caller walks it.
  return entries_;
}

bool HookListBase::Enter(HookEntry& entry) {
  // Deeper than the bound, a hook has called into itself without end: it is not called again.
  if (running.Full()) return false;
  {
    std::lock_guard lock(mutex_);
    // Tested and counted under one lock: either Remove sees this call or this call sees the
    // removal.
    if (entry.gone) return false;
    ++entry.busy;
  }
  running.Push(&entry);
  return true;
}

void HookListBase::Leave(HookEntry& entry) noexcept {
  running.Pop();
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
  // With busy at 3 and two of those calls on this thread, the wait ends at 2.
  const auto own = running.Of(entry.get());
  idle_.wait(lock, [&] { return entry->busy <= own; });
}

}  // namespace rt::detail
