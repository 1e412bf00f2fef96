/*
 * Reads and replaces whole files on Linux and holds a lock on a file, giving failures as short
 * Spanish texts. A read opens the path without blocking, accepts only a regular file and stops at
 * a size limit. A replacement writes a temporary file in the target's folder, syncs it and renames
 * it over the target, so a reader that opens the name finds the old content or the new, not a
 * part. That rename changes the inode, which is why taking a lock checks afterwards that the name
 * still leads to the locked file.
 */
#include "classlib/whole_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <utility>

namespace fs = std::filesystem;

namespace wholefile {
namespace {

// What a temporary file of a replacement is named after: "<file>.tmp-<pid>-<random>", so that the
// leftovers of a writer that died are found and removed by the next one.
constexpr std::string_view TemporaryMark = ".tmp-";

// Owns one descriptor and closes it at the end of the scope; -1 means it owns none. Copying is
// barred because two owners would close the same number twice, perhaps after it had been reused.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Gives up ownership, so that ReplaceWith can check the result of close without the destructor
  // closing again.
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// A bare name such as "x.ini" has no parent path, and its folder is then the current one, ".".
std::string FolderOf(const fs::path& target) {
  return target.has_parent_path() ? target.parent_path().string() : std::string(".");
}

// Temporary files of writers that are gone: their process no longer exists.
void RemoveLeftovers(const fs::path& target) {
  const std::string prefix = target.filename().string() + std::string(TemporaryMark);
  DIR* dir = ::opendir(FolderOf(target).c_str());
  if (dir == nullptr) return;
  const int dirFd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = name.substr(prefix.size());
    const auto dash = rest.find('-');
    // For "x.ini.tmp-4711-1f" the rest is "4711-1f" and the dash is at 4. At most nine digits are
    // accepted, so the number fits a pid_t and stol cannot overflow.
    if (dash == 0 || dash == std::string_view::npos || dash > 9 ||
        !std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(dash),
                     [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    const pid_t pid = static_cast<pid_t>(std::stol(std::string(rest.substr(0, dash))));
    if (pid <= 0 || pid == ::getpid()) continue;
    // Signal 0 delivers nothing and only asks whether the process exists. EPERM means that it
    // does, under another user, so ESRCH alone marks a dead writer.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to judge
    struct stat status {};
    // The check does not follow links: a link or a folder that happens to bear such a name stays.
    if (::fstatat(dirFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) continue;
    ::unlinkat(dirFd, entry->d_name, 0);
  }
  ::closedir(dir);
}

// The name extends the full target path, so the temporary file lies in the same folder and the
// rename stays within one file system. The generator is per thread, seeded once, and needs no
// lock.
std::string TemporaryPath(const fs::path& target) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::ostringstream name;
  name << target.string() << TemporaryMark << ::getpid() << '-' << std::hex << random();
  return name.str();
}

// One write may take fewer bytes than asked, so the view shrinks by what was taken until it is
// empty. Empty content succeeds without a write.
bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t put = ::write(fd, content.data(), content.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    content.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// Returns nothing on success and the reason on failure. The order matters: owner, mode, content
// and sync come before the rename, so the target is untouched until the new file is complete.
std::optional<std::string> ReplaceWith(const fs::path& target, std::string_view content, mode_t mode,
                                       const struct stat* original) {
  RemoveLeftovers(target);
  const std::string name = target.string();
  const std::string temporary = TemporaryPath(target);
  // O_EXCL makes a name that already exists an error instead of a file to overwrite.
  Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, mode));
  if (!fd.Valid()) return SystemReason(errno);
  // The error number comes in by value because unlink may change errno before the text is made.
  auto fail = [&](int error) -> std::optional<std::string> {
    ::unlink(temporary.c_str());
    return SystemReason(error);
  };
  // Only an administrator may give a file away; anyone else keeps the file their own.
  if (original != nullptr && ::fchown(fd.Get(), original->st_uid, original->st_gid) != 0 && errno != EPERM) {
    return fail(errno);
  }
  // The umask cuts the mode given to open; fchmod sets it exactly.
  if (::fchmod(fd.Get(), mode) != 0) return fail(errno);
  if (!WriteAll(fd.Get(), content)) return fail(errno != 0 ? errno : EIO);
  if (::fsync(fd.Get()) != 0) return fail(errno);
  if (::close(fd.Release()) != 0) return fail(errno);
  if (::rename(temporary.c_str(), name.c_str()) != 0) return fail(errno);
  // Syncing the folder makes the rename itself durable. A failure here is not reported, since the
  // new file is already in place.
  Descriptor dir(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Valid()) ::fsync(dir.Get());
  return std::nullopt;
}

}  // namespace

// The text for ENOENT speaks of the folder because Read, Replace and Lock::Take deal with a
// missing file themselves; what remains is a path whose folder is absent.
std::string SystemReason(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return "no hay permiso";
    case ENOENT: return "la carpeta no existe";
    case ENOTDIR: return "una parte de la ruta no es una carpeta";
    case ELOOP: return "hay demasiados enlaces en la ruta";
    case ENAMETOOLONG: return "la ruta es demasiado larga";
    case ENOSPC: return "no queda espacio en el disco";
    case EDQUOT: return "se ha agotado la cuota de disco";
    case EROFS: return "el sistema de archivos es de solo lectura";
    case EIO: return "error de entrada y salida";
    case EISDIR: return "es una carpeta";
    case ENXIO: return "no es un archivo que se pueda leer";
    case EEXIST: return "ya existe";
    case EBUSY: return "esta en uso";
    case EXDEV: return "esta en otro sistema de archivos";
    case EBADF: return "el descriptor no esta abierto";
    case EPIPE: return "nadie lee al otro lado";
    case EAGAIN: return "no esta listo y no se espera";
    case EINTR: return "una senal interrumpio la operacion";
    case EINVAL: return "la operacion no vale para este archivo";
    case EMFILE: return "el programa tiene demasiados archivos abiertos";
    case ENFILE: return "la maquina tiene demasiados archivos abiertos";
    case ENOMEM: return "no queda memoria";
    case EFBIG: return "el archivo es demasiado grande";
    case EOVERFLOW: return "el archivo es demasiado grande para leerlo";
    case ETXTBSY: return "el archivo se esta ejecutando";
    case ENOTEMPTY: return "la carpeta no esta vacia";
    case EMLINK: return "hay demasiados enlaces al archivo";
    case ESPIPE: return "no se puede saltar dentro de el";
    case ENODEV: return "el dispositivo no existe";
    case ESTALE: return "el archivo de red ya no es valido";
    case ETIMEDOUT: return "se agoto el tiempo de espera";
    case ENOTTY: return "no es un terminal";
    case ENOEXEC: return "no es un programa que se pueda ejecutar";
    case ECHILD: return "no hay proceso hijo que esperar";
    case E2BIG: return "la lista de argumentos es demasiado larga";
    case ENOSYS: return "el sistema no ofrece esa operacion";
    case EOPNOTSUPP: return "el sistema de archivos no admite la operacion";
    case ECONNREFUSED: return "la conexion fue rechazada";
    case ECONNRESET: return "el otro lado corto la conexion";
    default: {
      // Rare enough to have no text of its own: its symbolic name says more than a number.
      const char* name = ::strerrorname_np(error);
      // A number unknown to the C library has no symbolic name, and 9999 gives "fallo del sistema
      // desconocido (numero 9999)".
      return std::string("fallo del sistema ") + (name != nullptr ? name : "desconocido") + " (numero " +
             std::to_string(error) + ")";
    }
  }
}

// True when the group is the owner's primary one, bears the owner's name and lists no other
// member, as with user "ana" and a group "ana" whose list is empty. An unknown user or group gives
// false.
bool GroupIsOwnersAlone(uid_t owner, gid_t group) {
  const struct passwd* user = ::getpwuid(owner);
  const struct group* entry = ::getgrgid(group);
  if (user == nullptr || entry == nullptr || user->pw_gid != group) return false;
  if (std::strcmp(user->pw_name, entry->gr_name) != 0) return false;
  for (char** member = entry->gr_mem; member != nullptr && *member != nullptr; ++member) {
    if (std::strcmp(*member, user->pw_name) != 0) return false;
  }
  return true;
}

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "es una carpeta";
  if (S_ISFIFO(mode)) return "es una tuberia";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "es un dispositivo";
  if (S_ISSOCK(mode)) return "es un socket";
  return "no es un archivo de datos";
}

// A limit of 16777216 reads "ocupa mas de 16 MiB"; 1500000 is no whole number of MiB and is given
// in bytes.
std::string TooLarge(std::size_t limit) {
  constexpr std::size_t MiB = 1024u * 1024u;
  if (limit >= MiB && limit % MiB == 0) return "ocupa mas de " + std::to_string(limit / MiB) + " MiB";
  return "ocupa mas de " + std::to_string(limit) + " bytes";
}

// The caller keeps the descriptor. Status becomes Read only at the end; the earlier returns carry
// a reason instead. A file of exactly the limit is accepted.
Reading ReadOpen(int fd, std::size_t limit) {
  Reading reading;
  if (::fstat(fd, &reading.info) != 0) {
    reading.reason = SystemReason(errno);
    return reading;
  }
  if (!S_ISREG(reading.info.st_mode)) {
    reading.reason = KindOf(reading.info.st_mode);
    return reading;
  }
  if (static_cast<std::uint64_t>(reading.info.st_size) > limit) {
    reading.reason = TooLarge(limit);
    return reading;
  }
  std::string content;
  char buffer[65536];
  // pread works from its own offset, so the descriptor's position neither matters nor moves.
  for (off_t offset = 0;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      reading.reason = SystemReason(errno);
      return reading;
    }
    if (got == 0) break;
    // The file may grow while it is read.
    if (content.size() + static_cast<std::size_t>(got) > limit) {
      reading.reason = TooLarge(limit);
      return reading;
    }
    content.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
  reading.status = Reading::Status::Read;
  reading.content = std::move(content);
  return reading;
}

Reading Read(const std::string& path, std::size_t limit) {
  // Never blocks on a FIFO or a device: only a regular file is read.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.Valid()) {
    Reading reading;
    // Kept apart because the stat below may overwrite errno.
    const int error = errno;
    if (error == ENOENT) {
      reading.status = Reading::Status::Missing;
      reading.reason = "no existe";
    } else if (error == ENXIO && ::stat(path.c_str(), &reading.info) == 0) {
      reading.reason = KindOf(reading.info.st_mode);  // a socket opens as nothing
    } else {
      reading.reason = SystemReason(error);
    }
    return reading;
  }
  return ReadOpen(fd.Get(), limit);
}

// An existing file keeps its permission bits and, where allowed, its owner; newMode serves only a
// file that does not exist yet. The mask 0777 drops the set-user, set-group and sticky bits.
std::optional<std::string> Replace(const std::string& target, std::string_view content, mode_t newMode) {
  struct stat original {};
  if (::stat(target.c_str(), &original) == 0) {
    if (!S_ISREG(original.st_mode)) return KindOf(original.st_mode);
    return ReplaceWith(target, content, original.st_mode & 0777, &original);
  }
  if (errno != ENOENT) return SystemReason(errno);
  return ReplaceWith(target, content, newMode, nullptr);
}

// Relies on the caller's stat of the file and does not look at the target again.
std::optional<std::string> Replace(const std::string& target, std::string_view content, const struct stat& original) {
  return ReplaceWith(target, content, original.st_mode & 0777, &original);
}

Lock::Lock(Lock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), info_(other.info_), created_(std::exchange(other.created_, false)) {}

// Closing the descriptor held so far lets go of its lock. The self check keeps an object from
// closing its own.
Lock& Lock::operator=(Lock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    info_ = other.info_;
    created_ = std::exchange(other.created_, false);
  }
  return *this;
}

Lock::~Lock() {
  if (fd_ >= 0) ::close(fd_);
}

// Waits for an exclusive lock, creating the file if it is absent. The Lock lives inside the loop,
// so a retry or a failed return closes its descriptor; failure is set only when nothing is
// returned.
std::optional<Lock> Lock::Take(const std::string& target, mode_t newMode, std::string& failure) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    Lock lock;
    int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && errno == ENOENT) {
      // O_EXCL tells whether this call made the file. EEXIST means another process was quicker,
      // and the next turn opens that one.
      fd = ::open(target.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, newMode);
      if (fd < 0 && errno == EEXIST) continue;
      lock.created_ = fd >= 0;
    }
    if (fd < 0) {
      failure = SystemReason(errno);
      return std::nullopt;
    }
    lock.fd_ = fd;
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        failure = SystemReason(errno);
        return std::nullopt;
      }
    }
    if (::fstat(fd, &lock.info_) != 0) {
      failure = SystemReason(errno);
      return std::nullopt;
    }
    if (!S_ISREG(lock.info_.st_mode)) {
      failure = KindOf(lock.info_.st_mode);
      return std::nullopt;
    }
    struct stat now {};
    // The wait may outlast a replacement, and a lock on the old inode would no longer exclude
    // whoever opens the name now. Device and inode must therefore match before the lock counts.
    if (::stat(target.c_str(), &now) == 0 && now.st_dev == lock.info_.st_dev && now.st_ino == lock.info_.st_ino) {
      return lock;
    }
    // Replaced meanwhile: lock the new one.
  }
  failure = "otro proceso lo reemplaza sin cesar";
  return std::nullopt;
}

// Undoes the creation done by Take when nothing was written. A file that has since been replaced
// has another inode, and one with content has a size, so both stay.
void Lock::DropIfCreatedEmpty(const std::string& target) {
  if (!created_ || fd_ < 0) return;
  struct stat now {};
  if (::stat(target.c_str(), &now) == 0 && now.st_ino == info_.st_ino && now.st_size == 0) ::unlink(target.c_str());
}

}  // namespace wholefile
