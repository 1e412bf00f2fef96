#include "file_identity.h"

#include "classlib/whole_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace wox71 {

namespace {

constexpr std::int64_t NanosPerSecond = 1'000'000'000;
// File systems stamp with a coarse clock, and some with whole seconds; two writes that close
// together may leave the same size and times behind.
constexpr std::int64_t UnsettledNanos = 2 * NanosPerSecond;

std::int64_t Nanos(const timespec& at) { return static_cast<std::int64_t>(at.tv_sec) * NanosPerSecond + at.tv_nsec; }

}  // namespace

namespace {

FileIdentity FromStatus(const struct stat& status) {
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

}  // namespace

FileIdentity Identify(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  return FromStatus(status);
}

FileIdentity IdentifyOpen(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return {};
  return FromStatus(status);
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  if (!a.exists || !b.exists) return a.exists == b.exists;
  return a.device == b.device && a.inode == b.inode;
}

bool MayChangeUnseen(const FileIdentity& identity) {
  if (!identity.exists) return false;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t latest = std::max(identity.modified, identity.changed);
  return Nanos(now) - latest < UnsettledNanos;
}

std::optional<std::string> ReadWhole(const std::string& path) {
  // A name that now leads to a FIFO or a device is not waited on; a file past the bound is not read.
  auto reading = wholefile::Read(path, MaxPolicySize);
  if (reading.status != wholefile::Reading::Status::Read) return std::nullopt;
  return std::move(reading.content);
}

}  // namespace wox71
