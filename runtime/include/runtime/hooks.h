// Hooks that add up: any number of subscribers, called in the order they subscribed, each holding
// a token. Nobody replaces or resets another's hook; a subscriber leaves by releasing its token.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace rt {

namespace detail {

struct HookEntry {
  virtual ~HookEntry() = default;
  int busy = 0;       // calls running now, on any thread
  bool gone = false;  // released: called no more
};

// The part of a list that does not depend on the hook's arguments.
class HookListBase {
 public:
  // Takes the entry out and waits until no other thread is inside one of its calls (a release from
  // inside its own call does not wait for itself).
  void Remove(const std::shared_ptr<HookEntry>& entry) noexcept;

 protected:
  void Append(std::shared_ptr<HookEntry> entry);
  std::vector<std::shared_ptr<HookEntry>> Entries();
  // Counts a call in; false when the entry has been released.
  bool Enter(HookEntry& entry);
  void Leave(HookEntry& entry) noexcept;

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  std::vector<std::shared_ptr<HookEntry>> entries_;
};

template <class... Args>
class HookList;

}  // namespace detail

// A subscription's token: move-only; releasing it (or destroying it) returns once no call of its
// hook is running on another thread, and the hook is not called again.
class Subscription {
 public:
  Subscription() = default;
  Subscription(Subscription&& other) noexcept
      : list_(std::exchange(other.list_, nullptr)), entry_(std::move(other.entry_)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      Release();
      list_ = std::exchange(other.list_, nullptr);
      entry_ = std::move(other.entry_);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { Release(); }

  void Release() noexcept {
    if (list_ != nullptr && entry_) list_->Remove(entry_);
    list_ = nullptr;
    entry_.reset();
  }
  bool Active() const noexcept { return list_ != nullptr; }

 private:
  template <class... Args>
  friend class detail::HookList;
  Subscription(detail::HookListBase* list, std::shared_ptr<detail::HookEntry> entry)
      : list_(list), entry_(std::move(entry)) {}

  detail::HookListBase* list_ = nullptr;  // lists live as long as the process
  std::shared_ptr<detail::HookEntry> entry_;
};

namespace detail {

template <class... Args>
class HookList : public HookListBase {
 public:
  using Hook = std::function<void(Args...)>;

  // An empty hook subscribes nothing.
  Subscription Add(Hook hook) {
    if (!hook) return {};
    auto entry = std::make_shared<Entry>();
    entry->hook = std::move(hook);
    Append(entry);
    return Subscription(this, std::move(entry));
  }

  // Calls every subscriber in subscription order, without the list's lock (a hook may subscribe or
  // release); `failed` hears of each hook that threw. Returns how many hooks were called.
  template <class Failed>
  std::size_t Call(const Failed& failed, const Args&... args) {
    std::size_t called = 0;
    for (const auto& base : Entries()) {
      if (!Enter(*base)) continue;
      ++called;
      try {
        static_cast<Entry&>(*base).hook(args...);
      } catch (...) {
        failed(std::current_exception());
      }
      Leave(*base);
    }
    return called;
  }

 private:
  struct Entry : HookEntry {
    Hook hook;
  };
};

}  // namespace detail

}  // namespace rt
