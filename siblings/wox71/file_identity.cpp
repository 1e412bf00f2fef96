#include "file_identity.h"

#include "classlib/whole_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <algorithm>
#include <utility>

namespace security_service {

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
  identity.owner = static_cast<std::uint32_t>(status.st_uid);
  identity.mode = static_cast<std::uint32_t>(status.st_mode);
  identity.group = static_cast<std::uint32_t>(status.st_gid);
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

std::optional<std::string> TrustProblem(const std::string& path, const FileIdentity& identity) {
  if (identity.owner != ::geteuid() && identity.owner != 0) {
    return "el archivo es del usuario numero " + std::to_string(identity.owner) +
           " (debe ser de quien ejecuta el programa o del administrador)";
  }
  // A group's write counts unless the group is its owner's alone (the umask 002 of private groups).
  if ((identity.mode & S_IWOTH) != 0 ||
      ((identity.mode & S_IWGRP) != 0 && !wholefile::GroupIsOwnersAlone(identity.owner, identity.group))) {
    return "otros usuarios de la maquina pueden escribir en el";
  }
  const std::filesystem::path file(path);
  const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  struct stat place {};
  if (::stat(folder.c_str(), &place) != 0) return "no se puede examinar su carpeta " + folder.string();
  if ((place.st_mode & S_IWOTH) != 0 && (place.st_mode & S_ISVTX) == 0) {
    return "cualquier usuario de la maquina puede reemplazarlo: su carpeta " + folder.string() +
           " admite escritura de todos sin el bit pegajoso";
  }
  if (place.st_uid != ::geteuid() && place.st_uid != 0) {
    return "su carpeta " + folder.string() + " es del usuario numero " + std::to_string(place.st_uid) +
           ", que puede poner otro archivo en su lugar";
  }
  return std::nullopt;
}

std::optional<std::string> ReadWhole(const std::string& path) {
  // A name that now leads to a FIFO or a device is not waited on; a file past the bound is not read.
  auto reading = wholefile::Read(path, MaxPolicySize);
  if (reading.status != wholefile::Reading::Status::Read) return std::nullopt;
  return std::move(reading.content);
}

}  // namespace security_service
