// The calls of one kind under way on the calling thread, innermost last, so that a registration
// removed from inside its own call does not wait for itself, and a call into itself without end
// stops at a bound.
#pragma once

#include <algorithm>
#include <cstddef>

namespace rt::detail {

// Meant for a thread_local: nothing in it has a destructor, since a call may still come while the
// process exits, after the thread's own values are gone.
template <typename Record>
struct CallsUnderWay {
  static constexpr std::size_t Depth = 64;

  bool Full() const noexcept { return count == Depth; }
  // False when the thread is already that deep: the call is not made.
  bool Push(const Record* record) noexcept {
    if (count == Depth) return false;
    records[count++] = record;
    return true;
  }
  void Pop() noexcept { --count; }
  // How many of the calls under way on this thread are `record`'s.
  std::ptrdiff_t Of(const Record* record) const noexcept {
    return std::count(records, records + count, record);
  }

  const Record* records[Depth];
  std::size_t count = 0;
};

}  // namespace rt::detail
