#include "policy_watch.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <system_error>

namespace security_service {

namespace {

constexpr std::uint32_t FolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                       IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// Writes through another name (a hard link, a symbolic link's target) reach the file's own watch.
constexpr std::uint32_t FileEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

int KernelAddWatch(int notify, const char* path, std::uint32_t mask) { return ::inotify_add_watch(notify, path, mask); }

std::atomic<PolicyWatch::AddWatch> addWatch{&KernelAddWatch};

// File systems where a change made by another machine, or by the kernel itself, raises no notice.
bool Unwatchable(int descriptor) {
  struct statfs system {};
  if (::fstatfs(descriptor, &system) != 0) return true;
  switch (static_cast<unsigned long>(system.f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case FUSE_SUPER_MAGIC:
    case V9FS_MAGIC:
    case CEPH_SUPER_MAGIC:
    case AFS_SUPER_MAGIC:
    case CODA_SUPER_MAGIC:
    case 0x7461636FUL:  // OCFS2
    case 0x01161970UL:  // GFS2
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
      return true;
    default:
      return false;
  }
}

// Whether a folder on the way to the file is a symbolic link: a link re-pointed elsewhere changes
// where the name leads without a notice from the folders watched.
bool ThroughFolderLink(const std::string& path) {
  std::error_code error;
  const std::filesystem::path whole = std::filesystem::absolute(path, error);
  if (error) return true;
  std::filesystem::path prefix;
  const std::filesystem::path folder = whole.parent_path();
  for (const auto& part : folder) {
    prefix /= part;
    struct stat status {};
    if (::lstat(prefix.c_str(), &status) != 0) return true;
    if (S_ISLNK(status.st_mode)) return true;
  }
  return false;
}

}  // namespace

void PolicyWatch::SetAddWatch(AddWatch add) { addWatch.store(add != nullptr ? add : &KernelAddWatch); }

PolicyWatch::~PolicyWatch() { Stop(); }

void PolicyWatch::Stop() {
  if (notify_ >= 0) ::close(notify_);
  notify_ = folderWatch_ = fileWatch_ = -1;
  armed_ = lost_ = indirect_ = false;
  watched_ = {};
}

void PolicyWatch::Arm(const std::string& path) {
  // The queue stays and the watches move: closing a queue of notices waits for the kernel, which
  // costs milliseconds.
  armed_ = lost_ = indirect_ = false;
  watched_ = {};
  const std::filesystem::path file(path);
  name_ = file.filename().string();
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  const AddWatch add = addWatch.load();
  if (notify_ < 0) notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notify_ < 0) return;
  Replace(folderWatch_, add(notify_, folder.c_str(), FolderEvents | IN_ONLYDIR));
  if (folderWatch_ < 0) return;

  // The watch goes on the very file whose identity is kept: a name replaced between the two would
  // otherwise leave the watch on a file the name no longer leads to.
  const int opened = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (opened < 0) {
    Replace(fileWatch_, -1);
    // A missing file has nothing to watch yet; its folder's watch sees it come.
    if (errno != ENOENT) return;
    indirect_ = ThroughFolderLink(path);
    armed_ = true;
    return;
  }
  watched_ = IdentifyOpen(opened);
  const std::string self = "/proc/self/fd/" + std::to_string(opened);
  Replace(fileWatch_, add(notify_, self.c_str(), FileEvents));
  indirect_ = Unwatchable(opened) || ThroughFolderLink(path);
  ::close(opened);
  armed_ = fileWatch_ >= 0 && watched_.exists;
}

void PolicyWatch::Replace(int& watch, int added) {
  // The kernel gives the same number for the same file; another file's watch is dropped.
  if (watch >= 0 && watch != added) ::inotify_rm_watch(notify_, watch);
  watch = added;
}

bool PolicyWatch::Drain() {
  if (notify_ < 0) return false;
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  bool changed = false;
  while (true) {
    const ssize_t got = ::read(notify_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & (IN_Q_OVERFLOW | IN_UNMOUNT)) {
        // Notices were lost, or the file system went: only a new watch can vouch again.
        lost_ = true;
        changed = true;
      } else if (event->wd == folderWatch_) {
        if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
          // The name now leads through another folder, which nothing watches.
          lost_ = true;
          changed = true;
        } else if (event->len > 0 ? name_ == event->name : (event->mask & IN_ATTRIB) != 0) {
          // The file's name, or the folder's own rights, which decide whether the file is believed.
          changed = true;
        }
      } else if (event->wd == fileWatch_) {
        changed = true;
      }
    }
  }
  return changed;
}

}  // namespace security_service
