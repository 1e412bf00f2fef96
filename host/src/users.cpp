#include "users.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

namespace host {
namespace {

constexpr std::size_t MaxPassword = 64;  // GLO:PASSWORD holds 64 characters

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::vector<std::string> SplitColons(const std::string& line) {
  std::vector<std::string> parts(1);
  for (const char c : line) {
    if (c == ':') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

std::string LineFault(const std::filesystem::path& path, int line, const std::string& what) {
  return "Archivo de usuarios " + path.string() + ", linea " + std::to_string(line) + ": " + what +
         ". Nadie puede entrar hasta que se corrija.";
}

}  // namespace

std::optional<std::string> NameProblem(std::string_view what, std::string_view value, std::size_t maxLength) {
  if (value.size() > maxLength) {
    return std::string(what) + " '" + std::string(value) + "' tiene mas de " + std::to_string(maxLength) + " caracteres";
  }
  for (const char c : value) {
    if (c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return std::string(what) + " '" + std::string(value) + "' tiene ':' o caracteres de control";
    }
  }
  if (!value.empty() && (value.front() == ' ' || value.back() == ' ')) {
    return std::string(what) + " '" + std::string(value) + "' empieza o termina con blancos";
  }
  return std::nullopt;
}

std::optional<std::string> PasswordProblem(std::string_view password) {
  if (password.empty()) return "la clave esta vacia";
  if (password.size() > MaxPassword) return "la clave tiene mas de 64 caracteres";
  for (const char c : password) {
    if (c == ' ' || c == ',' || c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return "la clave no puede tener blancos, comas, comillas ni caracteres de control (el programa de "
             "administracion la recibe en su linea de orden)";
    }
  }
  return std::nullopt;
}

UsersFile UsersFile::Empty(const std::filesystem::path& path) {
  UsersFile file;
  file.path_ = path;
  return file;
}

UsersFile UsersFile::Read(const std::filesystem::path& path) {
  UsersFile file;
  file.path_ = path;
  // Checked and read through one descriptor: what is checked is what is read, even if the name
  // is pointed elsewhere meanwhile. Without blocking, so that a pipe in its place is refused
  // rather than waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    file.fault_ = "No se encuentra el archivo de usuarios " + path.string() + ". Nadie puede entrar.";
    return file;
  }
  file.exists_ = true;
  if (fd < 0) {
    file.fault_ = "No se puede leer el archivo de usuarios " + path.string() + ". Nadie puede entrar.";
    return file;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    file.fault_ = "El archivo de usuarios " + path.string() + " no es un archivo normal. Nadie puede entrar.";
    return file;
  }
  const auto tooLarge = [&] {
    file.fault_ = "El archivo de usuarios " + path.string() + " tiene mas de " + std::to_string(MaxUsersFile) +
                  " bytes. Nadie puede entrar hasta que se corrija.";
  };
  if (info.st_size > MaxUsersFile) {
    tooLarge();
    return file;
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    file.fault_ = "Otros usuarios de la maquina pueden escribir en el archivo de usuarios " + path.string() +
                  " (debe tener el modo 0600). Nadie puede entrar hasta que se corrija.";
    return file;
  }
  // Read up to one block past the bound: a file that grew after the check is refused all the same.
  std::string content;
  char block[4096];
  for (;;) {
    const auto got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      file.fault_ = "No se puede leer el archivo de usuarios " + path.string() + ". Nadie puede entrar.";
      return file;
    }
    if (got == 0) break;
    content.append(block, static_cast<std::size_t>(got));
    if (content.size() > static_cast<std::size_t>(MaxUsersFile)) {
      tooLarge();
      return file;
    }
  }
  std::istringstream in(content);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    const auto parts = SplitColons(line);
    if (parts.size() != 4) {
      file.fault_ = LineFault(path, number, "no tiene la forma usuario:grupo:compania:hash");
      file.entries_.clear();
      return file;
    }
    UserEntry entry{parts[0], parts[1], parts[2], parts[3]};
    std::optional<std::string> problem;
    if (entry.name.empty()) problem = "falta el nombre del usuario";
    if (!problem) problem = NameProblem("el usuario", entry.name, 30);
    if (!problem) problem = NameProblem("el grupo", entry.group, 10);
    if (!problem) problem = NameProblem("la compania", entry.company, 30);
    if (!problem && entry.hash.rfind("$argon2id$", 0) != 0) problem = "el hash no es de la forma Argon2id";
    if (!problem && entry.hash.size() >= crypto_pwhash_STRBYTES) problem = "el hash es demasiado largo";
    if (!problem && file.Find(entry.name) != nullptr) problem = "el usuario '" + entry.name + "' ya tiene otra linea";
    if (problem) {
      file.fault_ = LineFault(path, number, *problem);
      file.entries_.clear();
      return file;
    }
    file.entries_.push_back(std::move(entry));
  }
  return file;
}

const UserEntry* UsersFile::Find(std::string_view name) const {
  for (const auto& entry : entries_) {
    if (SameName(entry.name, name)) return &entry;
  }
  return nullptr;
}

bool UsersFile::Verify(std::string_view name, std::string_view password) const {
  if (fault_ || !SodiumReady()) return false;
  const auto* entry = Find(name);
  if (entry == nullptr) return false;
  return crypto_pwhash_str_verify(entry->hash.c_str(), password.data(), password.size()) == 0;
}

std::optional<std::string> UsersFile::SetPassword(std::string_view name, std::string_view password,
                                                  std::optional<std::string> group,
                                                  std::optional<std::string> company, HashCost cost) {
  if (fault_ && exists_) return *fault_;
  if (name.empty()) return std::string("falta el nombre del usuario");
  if (auto problem = NameProblem("el usuario", name, 30)) return problem;
  if (group) {
    if (auto problem = NameProblem("el grupo", *group, 10)) return problem;
  }
  if (company) {
    if (auto problem = NameProblem("la compania", *company, 30)) return problem;
  }
  if (auto problem = PasswordProblem(password)) return problem;
  if (!SodiumReady()) return std::string("no se pudo iniciar la biblioteca de claves");

  char hash[crypto_pwhash_STRBYTES];
  const auto ops = cost == HashCost::Interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE : crypto_pwhash_OPSLIMIT_MIN;
  const auto mem = cost == HashCost::Interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE : crypto_pwhash_MEMLIMIT_MIN;
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return std::string("no hay memoria para calcular el hash de la clave");
  }
  auto* entry = const_cast<UserEntry*>(Find(name));
  if (entry == nullptr) {
    entries_.push_back(UserEntry{std::string(name), group.value_or(""), company.value_or(""), hash});
  } else {
    entry->hash = hash;
    if (group) entry->group = *group;
    if (company) entry->company = *company;
  }
  fault_.reset();
  if (auto problem = Write()) return problem;
  exists_ = true;
  return std::nullopt;
}

std::optional<std::string> UsersFile::Write() const {
  std::ostringstream text;
  text << "# Usuarios del Sistema de Evaluacion: usuario:grupo:compania:hash Argon2id de la clave.\n"
          "# Se cambia con: evaluacion --set-password USUARIO\n";
  for (const auto& entry : entries_) {
    text << entry.name << ':' << entry.group << ':' << entry.company << ':' << entry.hash << '\n';
  }
  const auto content = text.str();
  // A new file beside the old one, made by us alone and only for us, then renamed over it.
  const auto temporary = path_.string() + ".nuevo." + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return "no se puede crear " + temporary + ": " + std::strerror(errno);
  }
  // A file that is there keeps its group and, for that group, at most reading: the machine's
  // users file is read by the members of a group of its own.
  struct stat old {};
  const bool had = ::lstat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  bool ok = !had || old.st_gid == ::getegid() || ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
  ok = ok && ::fchmod(fd, had ? 0600 | (old.st_mode & 0040) : 0600) == 0;
  std::size_t done = 0;
  while (ok && done < content.size()) {
    const auto written = ::write(fd, content.data() + done, content.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  ok = ok && ::fsync(fd) == 0;
  const int error = ok ? 0 : errno;
  ::close(fd);
  if (!ok || ::rename(temporary.c_str(), path_.c_str()) != 0) {
    const int why = ok ? errno : error;
    ::unlink(temporary.c_str());
    return "no se puede escribir el archivo de usuarios " + path_.string() + ": " + std::strerror(why);
  }
  return std::nullopt;
}

std::optional<std::string> ReadPassword(std::string_view prompt) {
  std::string password;
  if (::isatty(STDIN_FILENO) != 0) {
    std::cerr << prompt << std::flush;
    termios saved{};
    const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
      termios quiet = saved;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      quiet.c_lflag |= ECHONL;
      ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool got = static_cast<bool>(std::getline(std::cin, password));
    if (terminal) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    if (!got) return std::nullopt;
  } else if (!std::getline(std::cin, password)) {
    return std::nullopt;
  }
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return password;
}

void Wipe(std::string& text) noexcept {
  if (!text.empty()) sodium_memzero(text.data(), text.size());
  text.clear();
}

}  // namespace host
