// A value that several threads read and write. Each read and each write is whole: a reader never
// sees half of a writer's text.
#pragma once

#include <mutex>
#include <utility>

namespace rt {

template <class T>
class Shared {
 public:
  Shared() = default;
  explicit Shared(T initial) : value_(std::move(initial)) {}
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  T Get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void Set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  // Runs `change(T&)` with the value locked, for a read-modify-write that must stay whole.
  template <class F>
  decltype(auto) Update(F&& change) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(change)(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace rt
