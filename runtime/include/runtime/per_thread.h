// Per-thread variables: each thread that looks one up gets its own instance, created on its first
// look-up and destroyed when the thread ends (or earlier, with Release).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace rt {

namespace detail {
// A key for the calling OS thread, never reused within the process.
std::uint64_t ThreadKey() noexcept;

class PerThreadBase {
 public:
  PerThreadBase();
  virtual ~PerThreadBase();
  PerThreadBase(const PerThreadBase&) = delete;
  PerThreadBase& operator=(const PerThreadBase&) = delete;
  // The instance of the thread with this key, taken out of the variable, or nothing. The caller
  // destroys it, outside every lock: a destructor may itself use per-thread variables.
  using Detached = std::unique_ptr<void, void (*)(void*)>;
  virtual Detached DetachFor(std::uint64_t key) noexcept = 0;

 protected:
  // Leaves the registry of thread ends; a derived variable calls it first thing in its
  // destructor, so that no thread end reaches it half destroyed.
  void Unregister() noexcept;
  // Makes sure the calling thread releases its instance of this variable when it ends.
  void WatchCallingThread();
};
}  // namespace detail

template <class T>
class PerThread final : public detail::PerThreadBase {
 public:
  using Factory = std::function<std::unique_ptr<T>()>;

  PerThread() : factory_([] { return std::make_unique<T>(); }) {}
  explicit PerThread(Factory factory) : factory_(std::move(factory)) {}
  ~PerThread() override {
    Unregister();
    std::unordered_map<std::uint64_t, std::unique_ptr<T>> doomed;
    {
      std::lock_guard lock(mutex_);
      doomed.swap(instances_);
    }
  }

  // The calling thread's instance.
  T& Get() {
    const auto key = detail::ThreadKey();
    {
      std::lock_guard lock(mutex_);
      if (auto it = instances_.find(key); it != instances_.end()) return *it->second;
    }
    WatchCallingThread();
    auto fresh = factory_();
    std::lock_guard lock(mutex_);
    return *instances_.try_emplace(key, std::move(fresh)).first->second;
  }

  bool HasInstance() const {
    std::lock_guard lock(mutex_);
    return instances_.count(detail::ThreadKey()) != 0;
  }

  // Destroys the calling thread's instance now; a later Get creates a new one.
  void Release() noexcept { DetachFor(detail::ThreadKey()).reset(); }

  Detached DetachFor(std::uint64_t key) noexcept override {
    std::lock_guard lock(mutex_);
    auto it = instances_.find(key);
    if (it == instances_.end()) return {nullptr, &Destroy};
    Detached doomed(it->second.release(), &Destroy);
    instances_.erase(it);
    return doomed;
  }

 private:
  static void Destroy(void* instance) noexcept { delete static_cast<T*>(instance); }

  Factory factory_;
  mutable std::mutex mutex_;
  std::unordered_map<std::uint64_t, std::unique_ptr<T>> instances_;
};

}  // namespace rt
