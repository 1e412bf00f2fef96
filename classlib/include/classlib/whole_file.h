// Whole files, read and replaced the one way every reader and writer of the suite does it: a
// bounded read through one descriptor, and an atomic replacement through a temporary file beside
// the target. Reasons are Spanish phrases without the file's name ("es una tuberia"), for the
// caller to put after its own "No se puede leer el guion X: ".
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace wholefile {

struct Reading {
  enum class Status { Read, Missing, Refused } status = Status::Refused;
  std::string content;  // the whole file when Read
  std::string reason;   // why it was refused
  struct stat info {};  // the file read, from the descriptor read (owner, mode, size)
};

// Reads the whole of a regular file through one descriptor, opened without blocking: what is
// checked is what is read. A FIFO, a folder, a device, a socket, or a file larger than `limit`
// (also one that grows past it while read) is refused; a name that does not exist is Missing.
Reading Read(const std::string& path, std::size_t limit);
// The same on a descriptor already open (and checked, or locked, by the caller); read from its
// start, the descriptor's offset left alone.
Reading ReadOpen(int fd, std::size_t limit);

// Replaces `target` whole: the content goes into a temporary file created exclusively beside it,
// with the original's owner and permissions from the start (`newMode` when there is no original),
// synced, renamed over the target, and the folder synced. Leftovers of writers that died before
// their rename are removed first. A readers sees the old content or the new, never a part.
// Nothing on success, else the reason.
std::optional<std::string> Replace(const std::string& target, std::string_view content, mode_t newMode);
// The same when the caller holds the original open (and locked) and knows its status.
std::optional<std::string> Replace(const std::string& target, std::string_view content, const struct stat& original);

// A target opened and locked exclusively (flock), created empty with `newMode` when missing. The
// lock holds the file the name leads to now, not one another writer has already replaced: a
// writer holds it across reading, changing and replacing, and the next writer sees the change.
class Lock {
 public:
  Lock() = default;
  Lock(Lock&& other) noexcept;
  Lock& operator=(Lock&& other) noexcept;
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  ~Lock();

  // Empty with a reason in `failure` when the target cannot be locked.
  static std::optional<Lock> Take(const std::string& target, mode_t newMode, std::string& failure);

  int Fd() const { return fd_; }
  const struct stat& Info() const { return info_; }
  bool Created() const { return created_; }
  // Removes a file that only the lock created and nothing was written into.
  void DropIfCreatedEmpty(const std::string& target);

 private:
  int fd_ = -1;
  struct stat info_ {};
  bool created_ = false;
};

// The Spanish phrase for what a file of this mode is ("es una carpeta", "es una tuberia", ...).
std::string KindOf(mode_t mode);
// Whether the members of `group` are `owner` alone: the user's private group (named as the user,
// without members of its own), where a group's write, as under the umask 002, lets nobody else in.
bool GroupIsOwnersAlone(uid_t owner, gid_t group);
// The Spanish phrase for a system error.
std::string SystemReason(int error);
// "ocupa mas de 16 MiB", "ocupa mas de 65536 bytes".
std::string TooLarge(std::size_t limit);

}  // namespace wholefile
