#include "runtime/program.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "runtime/shared.h"

namespace rt {
namespace {

Shared<std::string>& ProgramFolderSetting() {
  static Shared<std::string> folder;
  return folder;
}

bool Absolute(std::string_view path) noexcept { return !path.empty() && path.front() == '/'; }

std::string Joined(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

bool Executable(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Relative folders would resolve against the current directory, which is never searched.
std::string FoundIn(std::string_view folder, std::string_view name) {
  if (!Absolute(folder)) return {};
  auto path = Joined(folder, name);
  return Executable(path) ? path : std::string{};
}

// Children whose reaper thread could not be started; collected by the next start instead.
std::mutex pendingMutex;
std::vector<pid_t> pendingChildren;

void CollectPending() {
  std::lock_guard lock(pendingMutex);
  std::erase_if(pendingChildren, [](pid_t pid) {
    const auto result = waitpid(pid, nullptr, WNOHANG);
    return result == pid || (result < 0 && errno != EINTR);
  });
}

void Reap(pid_t pid) {
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void CollectInBackground(pid_t pid) {
  try {
    std::thread(Reap, pid).detach();
  } catch (const std::system_error&) {
    std::lock_guard lock(pendingMutex);
    pendingChildren.push_back(pid);
  }
}

// The child starts with no blocked signals and SIGPIPE at its default, whatever this thread has.
int SpawnAttributes(posix_spawnattr_t& attributes) {
  if (const int error = posix_spawnattr_init(&attributes); error != 0) return error;
  sigset_t none;
  sigset_t defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  const int error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (error != 0) posix_spawnattr_destroy(&attributes);
  return error;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;  // true once a word has begun, even an empty quoted one
  bool quoted = false;
  for (std::size_t i = 0; i < commandLine.size(); ++i) {
    const char c = commandLine[i];
    if (c == '\\' && i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
      word += '"';
      inWord = true;
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

void SetProgramFolder(std::string folder) { ProgramFolderSetting().Set(std::move(folder)); }

std::string ProgramFolder() { return ProgramFolderSetting().Get(); }

std::string FindProgram(std::string_view name) {
  if (name.empty()) return {};
  const auto folder = ProgramFolder();
  if (name.find('/') != std::string_view::npos) {
    if (Absolute(name)) {
      std::string path(name);
      return Executable(path) ? path : std::string{};
    }
    return FoundIn(folder, name);
  }
  if (auto path = FoundIn(folder, name); !path.empty()) return path;
  const char* searchPath = std::getenv("PATH");
  if (searchPath == nullptr) return {};
  std::string_view entries(searchPath);
  while (true) {
    const auto colon = entries.find(':');
    if (auto path = FoundIn(entries.substr(0, colon), name); !path.empty()) return path;
    if (colon == std::string_view::npos) break;
    entries.remove_prefix(colon + 1);
  }
  return {};
}

ProgramStart RunProgram(std::string_view commandLine) {
  CollectPending();
  ProgramStart start;
  auto words = SplitCommandLine(commandLine);
  const auto path = words.empty() ? std::string{} : FindProgram(words.front());
  if (path.empty()) {
    start.error = ENOENT;
    return start;
  }

  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  if (const int error = SpawnAttributes(attributes); error != 0) {
    start.error = error;
    return start;
  }
  pid_t pid = 0;
  const int error = posix_spawn(&pid, path.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    start.error = error;
    return start;
  }
  CollectInBackground(pid);
  start.started = true;
  start.pid = pid;
  return start;
}

}  // namespace rt
