#include "file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace wox71 {

namespace {

constexpr std::int64_t NanosPerSecond = 1'000'000'000;
// File systems stamp with a coarse clock, and some with whole seconds; two writes that close
// together may leave the same size and times behind.
constexpr std::int64_t UnsettledNanos = 2 * NanosPerSecond;

std::int64_t Nanos(const timespec& at) { return static_cast<std::int64_t>(at.tv_sec) * NanosPerSecond + at.tv_nsec; }

}  // namespace

FileIdentity Identify(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  FileIdentity identity;
  identity.exists = true;
  identity.regular = S_ISREG(status.st_mode);
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.inode = static_cast<std::uint64_t>(status.st_ino);
  identity.size = static_cast<std::int64_t>(status.st_size);
  identity.modified = Nanos(status.st_mtim);
  identity.changed = Nanos(status.st_ctim);
  return identity;
}

bool MayChangeUnseen(const FileIdentity& identity) {
  if (!identity.exists) return false;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t latest = std::max(identity.modified, identity.changed);
  return Nanos(now) - latest < UnsettledNanos;
}

std::optional<std::string> ReadWhole(const std::string& path) {
  // A name that now leads to a FIFO or a device is not waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> content;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) <= MaxPolicySize) {
    content.emplace();
    char buffer[65536];
    while (true) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 || content->size() + static_cast<std::size_t>(got) > MaxPolicySize) {
        content.reset();
        break;
      }
      if (got == 0) break;
      content->append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  return content;
}

}  // namespace wox71
