#include "runtime/program.h"

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "runtime/secrets.h"
#include "runtime/shared.h"
#include "runtime/threads.h"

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

// 0 when `path` names a program that may be run, else why not.
int Runnable(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return errno;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if (!S_ISREG(info.st_mode)) return EACCES;
  return access(path.c_str(), X_OK) == 0 ? 0 : errno;
}

struct Located {
  std::string path;
  int error = ENOENT;
};

// Looks a program up as FindProgram does, and says why when it is not found: for a path, what is
// wrong with it; for a bare name, what was wrong with the first candidate that exists (a folder,
// no run bit), or ENOENT when none does.
Located Locate(std::string_view name) {
  Located found;
  if (name.empty()) return found;
  const auto folder = ProgramFolder();
  auto consider = [&found](const std::string& path) {
    const int error = Runnable(path);
    if (error == 0) {
      found.path = path;
      found.error = 0;
      return true;
    }
    if (found.error == ENOENT && error != ENOENT && error != ENOTDIR) found.error = error;
    return false;
  };
  if (name.find('/') != std::string_view::npos) {
    // One place only: whatever is wrong with it is the answer.
    if (Absolute(name)) {
      found.error = Runnable(std::string(name));
      if (found.error == 0) found.path = std::string(name);
    } else if (Absolute(folder)) {
      found.error = Runnable(Joined(folder, name));
      if (found.error == 0) found.path = Joined(folder, name);
    }
    return found;
  }
  if (Absolute(folder) && consider(Joined(folder, name))) return found;
  const char* searchPath = std::getenv("PATH");
  if (searchPath == nullptr) return found;
  std::string_view entries(searchPath);
  while (true) {
    const auto colon = entries.find(':');
    const auto entry = entries.substr(0, colon);
    if (Absolute(entry) && consider(Joined(entry, name))) return found;
    if (colon == std::string_view::npos) break;
    entries.remove_prefix(colon + 1);
  }
  return found;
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

// The child keeps 0, 1 and 2 only: whatever else the host has open (a settings file, a socket)
// is not the program's to see.
int ClosingActions(posix_spawn_file_actions_t& actions) {
  if (const int error = posix_spawn_file_actions_init(&actions); error != 0) return error;
  const int error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (error != 0) posix_spawn_file_actions_destroy(&actions);
  return error;
}

detail::HookList<const std::string&, const std::vector<std::string>&>& Observers() {
  static auto* observers = new detail::HookList<const std::string&, const std::vector<std::string>&>;
  return *observers;
}

// The arguments after the program's name, masked one by one; all of them when a secret runs
// across two, since no single one then holds it whole.
std::vector<std::string> MaskedArguments(const std::vector<std::string>& words) {
  std::vector<std::string> arguments;
  std::string joined;
  std::string joinedMasked;
  for (std::size_t i = 1; i < words.size(); ++i) {
    arguments.push_back(MaskSecrets(words[i]));
    if (i > 1) {
      joined += ' ';
      joinedMasked += ' ';
    }
    joined += words[i];
    joinedMasked += arguments.back();
  }
  if (MaskSecrets(joined) != joinedMasked) {
    for (auto& argument : arguments) argument = std::string(SecretMask);
  }
  return arguments;
}

void Observe(const std::string& path, const std::vector<std::string>& words) noexcept {
  const auto failed = [](const std::exception_ptr& thrown) {
    try {
      std::rethrow_exception(thrown);
    } catch (const std::exception& e) {
      ReportFault(ThisThread(), std::string("el observador de programas fallo: ") + e.what());
    } catch (...) {
      ReportFault(ThisThread(), "el observador de programas fallo con una excepcion de tipo desconocido");
    }
  };
  try {
    Observers().Call(failed, MaskSecrets(path), MaskedArguments(words));
  } catch (...) {
    failed(std::current_exception());
  }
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

std::string FindProgram(std::string_view name) { return Locate(name).path; }

ProgramStart RunProgram(std::string_view commandLine) {
  CollectPending();
  ProgramStart start;
  // A NUL would end its argument early without a word: the program would get less than was asked.
  if (commandLine.find('\0') != std::string_view::npos) {
    start.error = EINVAL;
    return start;
  }
  auto words = SplitCommandLine(commandLine);
  if (words.empty()) {
    start.error = ENOENT;
    return start;
  }
  const auto found = Locate(words.front());
  if (found.error != 0) {
    start.error = found.error;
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
  posix_spawn_file_actions_t actions;
  if (const int error = ClosingActions(actions); error != 0) {
    posix_spawnattr_destroy(&attributes);
    start.error = error;
    return start;
  }
  pid_t pid = 0;
  int error = posix_spawn(&pid, found.path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    // The program is there and runnable, so a missing file is the interpreter its "#!" names.
    if (error == ENOENT && Runnable(found.path) == 0) error = ENOEXEC;
    start.error = error;
    return start;
  }
  CollectInBackground(pid);
  start.started = true;
  start.pid = pid;
  Observe(found.path, words);
  return start;
}

std::string ProgramStartFault(int error) {
  switch (error) {
    case 0: return "el programa se ha iniciado";
    case ENOENT: return "no se encuentra el programa";
    case EISDIR: return "el programa es una carpeta";
    case EACCES: return "no hay permiso para ejecutar el programa";
    case ENOEXEC: return "el programa no tiene un formato ejecutable o su interprete no existe";
    case ENOTDIR: return "una parte de la ruta del programa no es una carpeta";
    case ENAMETOOLONG: return "la ruta del programa es demasiado larga";
    case ELOOP: return "la ruta del programa tiene demasiados enlaces";
    case EINVAL: return "la linea de orden tiene un caracter nulo";
    default: return "no se pudo iniciar el programa (error " + std::to_string(error) + ")";
  }
}

Subscription SubscribePrograms(ProgramObserver observer) { return Observers().Add(std::move(observer)); }

}  // namespace rt
