// A value that several threads read and write. Each read and each write is whole: a reader never
// sees half of a writer's text.
#pragma once

#include <mutex>
#include <type_traits>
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
  // Takes anything that T can be made from: a text for a STRING, a number for a BYTE.
  template <class U = T>
    requires std::is_constructible_v<T, U&&>
  void Set(U&& value) {
    T fresh(std::forward<U>(value));
    std::lock_guard lock(mutex_);
    value_ = std::move(fresh);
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
