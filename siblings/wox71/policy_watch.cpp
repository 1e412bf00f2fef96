/*
 * Turns the kernel's notices about the policy file and its folder into a growing counter. Start
 * sets up the watches and a thread that sleeps in Run until a notice or the wake descriptor stirs
 * it. Stop wakes and joins that thread before it closes the descriptors the thread uses. The two
 * sides share the counter and the watching flag as atomics.
 */
#include "policy_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>

namespace wox71 {

namespace {

constexpr std::uint32_t FolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                       IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// Writes through another name (a hard link, a symbolic link's target) reach the file's own watch.
constexpr std::uint32_t FileEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

PolicyWatch::~PolicyWatch() { Stop(); }

bool PolicyWatch::Start(const std::string& path) {
  Stop();
  const std::filesystem::path file(path);
  path_ = path;
  name_ = file.filename().string();
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (notify_ >= 0 && wake_ >= 0) folderWatch_ = ::inotify_add_watch(notify_, folder.c_str(), FolderEvents | IN_ONLYDIR);
  // Stop left folderWatch_ at -1, so this one test also covers a descriptor that could not be
  // opened.
  if (folderWatch_ < 0) {
    Stop();
    return false;
  }
  Follow();
  // Set before the thread starts; afterwards it could overwrite the false that Run stores when the
  // folder goes away.
  watching_.store(true, std::memory_order_release);
  thread_ = std::thread([this] { Run(); });
  return true;
}

void PolicyWatch::Follow() {
  if (notify_ < 0) return;
  // A missing file has nothing to watch yet; its folder's watch sees it come.
  ::inotify_add_watch(notify_, path_.c_str(), FileEvents);
}

void PolicyWatch::Stop() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    // Run polls without a timeout, so the join would hang without this write.
    while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  if (notify_ >= 0) ::close(notify_);
  if (wake_ >= 0) ::close(wake_);
  notify_ = wake_ = folderWatch_ = -1;
  watching_.store(false, std::memory_order_release);
}

void PolicyWatch::Run() {
  // Room for 16 events with the longest names; a read fails if the buffer cannot hold the next
  // event.
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  pollfd waits[2] = {{notify_, POLLIN, 0}, {wake_, POLLIN, 0}};
  while (true) {
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (waits[1].revents != 0) return;
    const ssize_t got = ::read(notify_, buffer, sizeof buffer);
    if (got <= 0) continue;
    bool changed = false;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      // The queue overflowed and notices were lost, so a change to the file is assumed.
      if (event->mask & IN_Q_OVERFLOW) changed = true;
      if (event->wd == folderWatch_) {
        if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
          // The name now leads through another folder, which nothing watches.
          watching_.store(false, std::memory_order_release);
          changed = true;
        } else if (event->len > 0 && name_ == event->name) {
          changed = true;
        }
      } else if (event->mask & ~IN_IGNORED) {
        // IN_IGNORED alone only tells that a watch has ended, so it is not counted.
        changed = true;
      }
    }
    if (changed) changes_.fetch_add(1, std::memory_order_acq_rel);
  }
  watching_.store(false, std::memory_order_release);
}

}  // namespace wox71
