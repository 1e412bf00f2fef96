// Tells the asking thread whether its policy file may have changed: the kernel's change notices on
// the file and on its folder, read without blocking by the thread that asks, never by another one.
// A notice is queued before the write, rename or removal that causes it returns, so a question
// that drains the queue sees every change that finished before it.
#pragma once

#include <cstdint>
#include <string>

#include "file_identity.h"

namespace security_service {

class PolicyWatch {
 public:
  // How a watch is added: the kernel's inotify_add_watch, or a stand-in that fails as a system at
  // its watch limit does.
  using AddWatch = int (*)(int notify, const char* path, std::uint32_t mask);
  // nullptr: the kernel's own call again.
  static void SetAddWatch(AddWatch add);

  PolicyWatch() = default;
  ~PolicyWatch();
  PolicyWatch(const PolicyWatch&) = delete;
  PolicyWatch& operator=(const PolicyWatch&) = delete;

  // Watches the file that `path` now names, and its folder, dropping any watch from before.
  void Arm(const std::string& path);
  void Stop();

  // Reads every notice queued so far, without blocking. True when one concerns the file, its name
  // or its folder, or when notices may have been lost (the queue overflowed).
  bool Drain();

  // Whether a notice comes for every change of the file the path names while `Watched()` is what
  // the path names: false when a watch could not be added or overflowed, when a folder on the way
  // is a symbolic link (re-pointing it changes nothing the watch sees), and on file systems whose
  // changes made elsewhere raise no notice.
  bool Vouches() const noexcept { return armed_ && !lost_ && !indirect_; }
  // Whether the watch must be set up again before it can vouch (failed, overflowed, folder gone).
  bool Broken() const noexcept { return !armed_ || lost_; }
  // The file the watch is on, as it was when the watch was added to it.
  const FileIdentity& Watched() const noexcept { return watched_; }

 private:
  void Replace(int& watch, int added);

  std::string name_;
  int notify_ = -1;
  int folderWatch_ = -1;
  int fileWatch_ = -1;
  bool armed_ = false;
  bool lost_ = false;
  bool indirect_ = false;
  FileIdentity watched_;
};

}  // namespace security_service
