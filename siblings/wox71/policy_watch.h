// Tells the service that its policy file may have changed, without a look at the file at every
// question: the kernel's change notices on the file and on its folder raise a counter.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace wox71 {

class PolicyWatch {
 public:
  PolicyWatch() = default;
  ~PolicyWatch();
  PolicyWatch(const PolicyWatch&) = delete;
  PolicyWatch& operator=(const PolicyWatch&) = delete;

  // Watches `path` and its folder until Stop. False when the watch cannot be set up; Watching()
  // then stays false and the caller must look at the file itself.
  bool Start(const std::string& path);
  void Stop();
  // Renews the watch of the file itself: a file replaced by a rename is a new file. Not to be
  // called while Start or Stop runs.
  void Follow();

  // Whether every change to the file raises Changes(); false once the folder itself moved away.
  bool Watching() const noexcept { return watching_.load(std::memory_order_acquire); }
  // Grows with every notice of a change to the file, its name or its folder.
  std::uint64_t Changes() const noexcept { return changes_.load(std::memory_order_acquire); }

 private:
  void Run();

  std::string path_;
  std::string name_;
  int notify_ = -1;
  int wake_ = -1;
  int folderWatch_ = -1;
  std::thread thread_;
  std::atomic<bool> watching_{false};
  std::atomic<std::uint64_t> changes_{0};
};

}  // namespace wox71
