/*
 * Keeps a text file of users with Argon2id hashes, checks passwords against it and reads passwords
 * from the terminal. Parsing fills three linked lists: the entries, the raw lines, and for each
 * entry the index of its line, so that a rewrite keeps comments and order. A fault in the file
 * empties those lists and makes Verify refuse everyone. A password change hashes first, then under
 * the lock parses the file again, alters that fresh copy and writes it; only after a successful
 * write does the object take over the copy's state.
 */
#include "users.h"

#include "classlib/whole_file.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <poll.h>
#include <sodium.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "runtime/text.h"
#include "suite/menu_host.h"

namespace host {
namespace {

constexpr std::size_t MaxPassword = MenuHost::PasswordChars;

bool SodiumReady() {
  // Runs once, at the first call, and the answer is kept, a failure too. sodium_init gives 0 when
  // it sets the library up, 1 when that was already done and -1 on failure, hence the test for
  // zero or more.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The name of the account that runs the host, for a command that names it.
std::string CurrentLogin() {
  // getpwuid gives null for a number without an account; the message then shows a word for the
  // reader to replace.
  const struct passwd* account = ::getpwuid(::geteuid());
  return account != nullptr ? account->pw_name : std::string("USUARIO");
}

std::string LineFault(const std::filesystem::path& path, int line, const std::string& what) {
  return "Archivo de usuarios " + path.string() + ", linea " + std::to_string(line) + ": " + what +
         ". Nadie puede entrar hasta que se corrija.";
}

}  // namespace

// Gives the reason why a value cannot be a field of the file, or nothing. The parser and
// SetPassword share it, so what is written can be read back. An empty value passes, because group
// and company may be empty; callers test the user name for that themselves.
std::optional<std::string> NameProblem(std::string_view what, std::string_view value, std::size_t maxLength) {
  if (value.size() > maxLength) {
    return std::string(what) + " '" + std::string(value) + "' tiene mas de " + std::to_string(maxLength) + " caracteres";
  }
  for (const char c : value) {
    // A ':' would add a field and a newline would start another entry. The cast matters where char
    // is signed: bytes from 0x80 up, as in UTF-8 letters, would be negative and count as control
    // characters.
    if (c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return std::string(what) + " '" + std::string(value) + "' tiene ':' o caracteres de control";
    }
  }
  // The empty test comes first because front and back are undefined on an empty text. Tabs need no
  // mention here, as the loop has refused them as control characters.
  if (!value.empty() && (value.front() == ' ' || value.back() == ' ')) {
    return std::string(what) + " '" + std::string(value) + "' empieza o termina con blancos";
  }
  return std::nullopt;
}

// Applied when a password is set. Verify does not call it, so a login with a forbidden character
// is just compared and fails to match.
std::optional<std::string> PasswordProblem(std::string_view password) {
  if (password.empty()) return "la clave esta vacia";
  if (password.size() > MaxPassword) return "la clave tiene mas de " + std::to_string(MaxPassword) + " caracteres";
  for (const char c : password) {
    if (c == ' ' || c == ',' || c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return "la clave no puede tener blancos, comas, comillas ni caracteres de control (el programa de "
             "administracion la recibe en su linea de orden)";
    }
  }
  return std::nullopt;
}

// Ties an object to a path without touching the disk. SetPassword starts from it when taking the
// lock has just created the file.
UsersFile UsersFile::Empty(const std::filesystem::path& path) {
  UsersFile file;
  file.path_ = path;
  return file;
}

namespace {

// Whether a hash has the whole form crypto_pwhash_str writes for Argon2id:
// $argon2id$v=19$m=<n>,t=<n>,p=<n>$<salt>$<hash>, salt and hash in unpadded base64.
bool WellFormedHash(std::string_view hash) {
  constexpr std::string_view Head = "$argon2id$v=19$m=";
  if (!hash.starts_with(Head)) return false;
  // The lambdas below share this position and move it only over text they accept, so the final
  // chain parses from left to right. With m=65536,t=2,p=1 it starts at 17, stands at 22 after the
  // memory figure, at 26 after the 2 and at 30 after the 1, where the '$' before the salt must
  // follow.
  std::size_t at = Head.size();
  const auto digits = [&] {
    const auto start = at;
    while (at < hash.size() && hash[at] >= '0' && hash[at] <= '9') ++at;
    // One to ten digits: an empty number is refused, and ten are enough for any 32-bit value.
    return at > start && at - start <= 10;
  };
  const auto literal = [&](std::string_view text) {
    // The position never passes the end, so substr cannot throw; at the very end it gives an empty
    // text and the comparison fails.
    if (hash.substr(at, text.size()) != text) return false;
    at += text.size();
    return true;
  };
  const auto base64 = [&] {
    const auto start = at;
    while (at < hash.size() && (std::isalnum(static_cast<unsigned char>(hash[at])) != 0 || hash[at] == '+' ||
                                hash[at] == '/')) {
      ++at;
    }
    return at - start >= 4;
  };
  return digits() && literal(",t=") && digits() && literal(",p=") && digits() && literal("$") && base64() &&
         literal("$") && base64() && at == hash.size();
}

// Who may have written the file decides whether it is believed: its owner must be the caller or
// the administrator, and nobody else may have put another file in its place.
std::optional<std::string> TrustProblem(const std::filesystem::path& path, const struct stat& info) {
  // The information comes with the reading instead of a new stat by name, so the owner and mode
  // judged here belong to the file whose content was read.
  if (info.st_uid != ::geteuid() && info.st_uid != 0) {
    return "El archivo de usuarios " + path.string() + " es del usuario numero " + std::to_string(info.st_uid) +
           " (debe ser de quien ejecuta el programa o del administrador). Nadie puede entrar hasta que se corrija.";
  }
  // Stricter than the check for other files in trust.cpp: group write is refused even if the group
  // is the owner's alone. Group reading is accepted, so 0640 passes and 0660 does not.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return "Otros usuarios de la maquina pueden escribir en el archivo de usuarios " + path.string() +
           " (debe tener el modo 0600). Nadie puede entrar hasta que se corrija.";
  }
  const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  struct stat place {};
  if (::stat(folder.c_str(), &place) != 0) {
    return "No se puede examinar la carpeta " + folder.string() + " del archivo de usuarios. Nadie puede entrar.";
  }
  if ((place.st_mode & S_IWOTH) != 0 && (place.st_mode & S_ISVTX) == 0) {
    return "Cualquier usuario de la maquina puede reemplazar el archivo de usuarios " + path.string() +
           ": su carpeta " + folder.string() +
           " admite escritura de todos sin el bit pegajoso. Nadie puede entrar hasta que se corrija.";
  }
  return std::nullopt;
}

}  // namespace

UsersFile UsersFile::Read(const std::filesystem::path& path) {
  // Checked and read through one descriptor, without blocking and never past the bound.
  auto reading = wholefile::Read(path.string(), MaxUsersFile);
  return FromReading(path, reading);
}

UsersFile UsersFile::FromReading(const std::filesystem::path& path, const wholefile::Reading& reading) {
  UsersFile file;
  file.path_ = path;
  using Status = wholefile::Reading::Status;
  // The fault is set but exists_ is not. That pair lets SetPassword go on and create the file,
  // while Verify still refuses.
  if (reading.status == Status::Missing) {
    file.fault_ = "No se encuentra el archivo de usuarios " + path.string() + ". Nadie puede entrar.";
    return file;
  }
  file.exists_ = true;
  struct stat status {};
  // A real file's mode holds its type bits and is never zero, so zero means the reading brought no
  // file information. eaccess asks with the effective user's rights, and errno is tested before
  // stat can change it.
  if (reading.status != Status::Read && reading.info.st_mode == 0 && ::eaccess(path.c_str(), R_OK) != 0 &&
      errno == EACCES && ::stat(path.c_str(), &status) == 0) {
    // The machine's file is read by the members of its group: who is not one is told which.
    const struct group* owners = ::getgrgid(status.st_gid);
    const std::string group = owners != nullptr ? owners->gr_name : std::to_string(status.st_gid);
    file.fault_ = "Este usuario no puede leer el archivo de usuarios " + path.string() + ": solo lo leen " +
                  (status.st_uid == 0 ? std::string("root") : "su dueno") + " y los miembros del grupo " + group +
                  ". Pida al administrador que le anada al grupo (sudo adduser " + CurrentLogin() + " " + group +
                  ") y vuelva a entrar en la sesion.";
    return file;
  }
  if (reading.status != Status::Read) {
    // Without file information the type is unknown, so the message falls back to the plain failure
    // to read.
    const bool kind = reading.info.st_mode != 0 && !S_ISREG(reading.info.st_mode);
    file.fault_ = kind ? "El archivo de usuarios " + path.string() + " no es un archivo normal (" + reading.reason +
                             "). Nadie puede entrar."
                       : "No se puede leer el archivo de usuarios " + path.string() + ": " + reading.reason +
                             ". Nadie puede entrar hasta que se corrija.";
    return file;
  }
  // Comes before any parsing, so a file that fails here yields no entries at all.
  if (auto problem = TrustProblem(path, reading.info)) {
    file.fault_ = std::move(problem);
    return file;
  }
  const std::string& content = reading.content;
  std::size_t start = 0;
  // The number is for messages and counts from 1. "a\nb" gives two lines and "a\n" only one,
  // because start has then reached the end.
  for (int number = 1; start < content.size(); ++number) {
    const auto end = content.find('\n', start);
    std::string line = content.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? content.size() : end + 1;
    // Kept before the CR is cut and before comments and blanks are skipped, so that Write can put
    // every line back as it was.
    file.lines_.push_back(line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::optional<std::string> problem;
    // The three bytes would otherwise become part of the first user's name, or hide the '#' of a
    // comment.
    if (number == 1 && line.starts_with("\xEF\xBB\xBF")) {
      problem = "empieza con una marca de orden de bytes (BOM): guardelo como texto sin ella";
    } else if (line.find('\0') != std::string::npos) {
      problem = "tiene un caracter nulo";
    }
    const auto first = line.find_first_not_of(" \t");
    // The problem is tested first, so a comment line with a BOM or a null is still refused.
    if (!problem && (first == std::string::npos || line[first] == '#')) continue;
    // An Argon2id hash has '$', ',' and '=' but no ':', so splitting cannot cut it.
    const auto parts = rt::Split(line, ':');
    if (!problem && parts.size() != 4) problem = "no tiene la forma usuario:grupo:compania:hash";
    UserEntry entry;
    // Filled only once there are four parts, as the indexes would otherwise run past the end. Each
    // later test also waits for no problem, so the first one found is the one reported.
    if (!problem) entry = UserEntry{parts[0], parts[1], parts[2], parts[3]};
    if (!problem && entry.name.empty()) problem = "falta el nombre del usuario";
    if (!problem) problem = NameProblem("el usuario", entry.name, MenuHost::UserChars);
    if (!problem) problem = NameProblem("el grupo", entry.group, MenuHost::GroupChars);
    if (!problem) problem = NameProblem("la compania", entry.company, MenuHost::CompanyChars);
    if (!problem && entry.hash.rfind("$argon2id$", 0) != 0) problem = "el hash no es de la forma Argon2id";
    // crypto_pwhash_STRBYTES counts the closing null, so a text of that very length is already too
    // long.
    if (!problem && entry.hash.size() >= crypto_pwhash_STRBYTES) problem = "el hash es demasiado largo";
    // The rehash call serves only as a second parser: a negative answer means it cannot read the
    // hash. An answer of 1, for other cost settings, is accepted, so hashes of either HashCost can
    // live in one file.
    if (!problem && (!WellFormedHash(entry.hash) || (SodiumReady() && crypto_pwhash_str_needs_rehash(
                                                         entry.hash.c_str(), crypto_pwhash_OPSLIMIT_MIN,
                                                         crypto_pwhash_MEMLIMIT_MIN) < 0))) {
      problem = "el hash esta incompleto o mal formado";
    }
    // Looks among the lines already taken, with the same name comparison a login uses, so a login
    // can match one entry at most.
    if (!problem && file.Find(entry.name) != nullptr) problem = "el usuario '" + entry.name + "' ya tiene otra linea";
    if (problem) {
      // One bad line closes the whole file. The entries read so far are dropped along with their
      // lines, so no caller works with half a list.
      file.fault_ = LineFault(path, number, *problem);
      file.entries_.clear();
      file.entryLines_.clear();
      file.lines_.clear();
      return file;
    }
    file.entries_.push_back(std::move(entry));
    file.entryLines_.push_back(file.lines_.size() - 1);
  }
  return file;
}

// The pointer leads into entries_ and lasts only until that list changes. Null means no such user.
const UserEntry* UsersFile::Find(std::string_view name) const {
  for (const auto& entry : entries_) {
    if (rt::SameName(entry.name, name)) return &entry;
  }
  return nullptr;
}

namespace {

int SodiumCheck(const char* hash, const char* password, unsigned long long length) {
  return crypto_pwhash_str_verify(hash, password, length);
}

// Holds the function Verify calls, in a local static so that it is set before its first use.
HashCheck& CurrentCheck() {
  static HashCheck check = &SodiumCheck;
  return check;
}

}  // namespace

// Gives back the check that was in force, so a caller can restore it afterwards. Null brings back
// the libsodium one.
HashCheck SetHashCheck(HashCheck check) {
  auto& current = CurrentCheck();
  const HashCheck before = current;
  current = check != nullptr ? check : &SodiumCheck;
  return before;
}

bool UsersFile::Verify(std::string_view name, std::string_view password) const {
  if (fault_ || !SodiumReady()) return false;
  const auto* entry = Find(name);
  // An unknown user costs what a known one costs: the password is checked against another user's
  // hash, made the same way, and refused whatever the answer. How long a refusal takes tells
  // nothing about who exists.
  const auto* hashed = entry != nullptr ? entry : (entries_.empty() ? nullptr : &entries_.front());
  // With no entries there is no hash to spend time on, and the refusal comes at once.
  if (hashed == nullptr) return false;
  std::string copy(password);  // crypto_pwhash_str_verify reads a terminated text
  const bool matches = CurrentCheck()(hashed->hash.c_str(), copy.data(), copy.size()) == 0;
  sodium_memzero(copy.data(), copy.size());
  // Both halves are needed: an unknown user who types the first user's password does match the
  // borrowed hash, and must still be refused.
  return entry != nullptr && matches;
}

// Sets the password of a user, adding the user if absent, and gives the reason on failure or
// nothing on success. A group or company not given stays as it is for a known user and is empty
// for a new one.
std::optional<std::string> UsersFile::SetPassword(std::string_view name, std::string_view password,
                                                  std::optional<std::string> group,
                                                  std::optional<std::string> company, HashCost cost) {
  // A faulty file is not rewritten, since its lines were dropped in parsing and would be lost. A
  // missing one passes and is created further down.
  if (fault_ && exists_) return *fault_;
  if (name.empty()) return std::string("falta el nombre del usuario");
  if (auto problem = NameProblem("el usuario", name, MenuHost::UserChars)) return problem;
  if (group) {
    if (auto problem = NameProblem("el grupo", *group, MenuHost::GroupChars)) return problem;
  }
  if (company) {
    if (auto problem = NameProblem("la compania", *company, MenuHost::CompanyChars)) return problem;
  }
  if (auto problem = PasswordProblem(password)) return problem;
  if (!SodiumReady()) return std::string("no se pudo iniciar la biblioteca de claves");

  // Hashing is slow by design and is done before the lock is taken, so other writers do not wait
  // for it.
  char hash[crypto_pwhash_STRBYTES];
  const auto ops = cost == HashCost::Interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE : crypto_pwhash_OPSLIMIT_MIN;
  const auto mem = cost == HashCost::Interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE : crypto_pwhash_MEMLIMIT_MIN;
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return std::string("no hay memoria para calcular el hash de la clave");
  }

  // Read, changed and written under the file's lock: a change made by another writer since this
  // object read the file is kept, and two changes at once never undo each other.
  std::string reason;
  auto lock = wholefile::Lock::Take(path_.string(), 0600, reason);
  if (!lock) return "no se puede bloquear el archivo de usuarios " + path_.string() + ": " + reason;
  // Read through the lock's own descriptor, so the content parsed is that of the locked file. The
  // parse repeats all the checks, as the file may have changed since this object read it.
  const auto reading = wholefile::ReadOpen(lock->Fd(), MaxUsersFile);
  UsersFile fresh = lock->Created() ? Empty(path_) : FromReading(path_, reading);
  if (fresh.fault_) {
    // Both failing exits after the lock is taken call this first; a further exit added below must
    // do the same.
    lock->DropIfCreatedEmpty(path_.string());
    return *fresh.fault_;
  }
  // The cast is legal because fresh is not const. The pointer stays good as well: the list grows
  // only in the branch where it is null.
  auto* entry = const_cast<UserEntry*>(fresh.Find(name));
  if (entry == nullptr) {
    fresh.entries_.push_back(UserEntry{std::string(name), group.value_or(""), company.value_or(""), hash});
    fresh.entryLines_.push_back(std::string::npos);  // a line of its own, after the others
  } else {
    // The name is left alone, so the file keeps its own spelling where the caller's differs but
    // compares as the same.
    entry->hash = hash;
    if (group) entry->group = *group;
    if (company) entry->company = *company;
  }
  sodium_memzero(hash, sizeof hash);
  if (auto problem = fresh.Write(lock->Info())) {
    lock->DropIfCreatedEmpty(path_.string());
    return problem;
  }
  // Reached only after the write succeeded; until here the object is unchanged. Clearing the fault
  // of a missing file lets Verify work on this same object.
  entries_ = std::move(fresh.entries_);
  lines_ = std::move(fresh.lines_);
  entryLines_ = std::move(fresh.entryLines_);
  fault_.reset();
  exists_ = true;
  return std::nullopt;
}

// Rebuilds the line of each entry, leaves the others untouched and replaces the file with the
// result. The argument supplies the mode and the other attributes to start from.
std::optional<std::string> UsersFile::Write(const struct stat& original) {
  // A new file starts with what it holds and how it changes.
  if (lines_.empty()) {
    lines_ = {"# Usuarios del Sistema de Evaluacion: usuario:grupo:compania:hash Argon2id de la clave.",
              "# Se cambia con: evaluacion --set-password USUARIO"};
  }
  entryLines_.resize(entries_.size(), std::string::npos);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const auto& entry = entries_[i];
    std::string line = entry.name + ':' + entry.group + ':' + entry.company + ':' + entry.hash;
    const std::size_t at = entryLines_[i];
    if (at < lines_.size()) {
      // A line that ended in CR keeps it.
      if (!lines_[at].empty() && lines_[at].back() == '\r') line += '\r';
      lines_[at] = std::move(line);
    } else {
      lines_.push_back(std::move(line));
      entryLines_[i] = lines_.size() - 1;
    }
  }
  std::ostringstream text;
  for (const auto& line : lines_) text << line << '\n';
  // For its owner, and for its group at most reading: the machine's users file is read by the
  // members of a group of its own.
  struct stat privately = original;
  // Permission bits are cleared, then the owner's read and write are set and the group's read is
  // kept if it was there: 0644 becomes 0640, and 0600 stays. The file type bits pass through.
  privately.st_mode = (original.st_mode & ~mode_t{0777}) | 0600 | (original.st_mode & 0040);
  if (auto why = wholefile::Replace(path_.string(), text.str(), privately)) {
    return "no se puede escribir el archivo de usuarios " + path_.string() + ": " + *why;
  }
  return std::nullopt;
}

// Waits until there is something to read or the cancel descriptor stirs. True means go on and
// read, false means cancelled.
bool InputBeforeCancel(int cancel) {
  // Without a descriptor to watch there is nothing to wait for: the read waits itself, and a line
  // that the stream has already buffered is read at once.
  if (cancel < 0) return true;
  pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {cancel, POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(waits, 2, -1);
    // A signal only interrupts the wait, so it starts again.
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return true;  // the read that follows reports the fault
    // Tested before the input, so a cancel wins when both are ready. Any event counts, a hang-up
    // included: closing the far end of a cancel pipe cancels too.
    if (waits[1].revents != 0) return false;
    if (waits[0].revents != 0) return true;
  }
}

// Nothing means cancelled or ended input; an empty text means the user just pressed Enter. The
// prompt goes to the error stream, and only when input is a terminal.
std::optional<std::string> ReadPassword(std::string_view prompt, int cancel) {
  std::string password;
  if (::isatty(STDIN_FILENO) != 0) {
    std::cerr << prompt << std::flush;
    termios saved{};
    // If the settings cannot be read they are neither changed nor restored.
    const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
      // Key by key, without echo: Ctrl+D cancels even after some characters, and the line ends
      // on the screen whatever ends it.
      termios quiet = saved;
      // Without ICANON the terminal no longer handles erase, kill and end of file, so the loop
      // below does, using the keys saved from the user's own settings. ISIG is left as it was, so
      // Ctrl+C still raises its signal.
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
      quiet.c_cc[VMIN] = 1;
      quiet.c_cc[VTIME] = 0;
      ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    bool got = false;
    password.reserve(1024);  // no copies left behind as it grows
    while (InputBeforeCancel(cancel)) {
      char typed = 0;
      const auto n = ::read(STDIN_FILENO, &typed, 1);
      // Goes back through InputBeforeCancel, so a cancel raised by a signal handler is seen before
      // the next read.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || typed == saved.c_cc[VEOF]) break;
      if (typed == '\n' || typed == '\r') {
        got = true;
        break;
      }
      // Backspace arrives as 127 or 8 depending on the terminal, so both work whatever the erase
      // key is set to. On an empty text it does nothing, as pop_back would be undefined.
      if (typed == saved.c_cc[VERASE] || typed == 127 || typed == 8) {
        if (!password.empty()) password.pop_back();
      } else if (typed == saved.c_cc[VKILL]) {
        Wipe(password);
      } else {
        password += typed;
      }
    }
    // Every way out of the loop passes here, so the echo comes back before the function returns.
    if (terminal) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::cerr << "\n" << std::flush;
    // End of file, a failed read and a cancel all leave got false, and the characters typed so far
    // are wiped.
    if (!got) {
      Wipe(password);
      return std::nullopt;
    }
  } else if (!InputBeforeCancel(cancel) || !std::getline(std::cin, password)) {
    return std::nullopt;
  }
  // Input with CRLF endings leaves a CR that is not part of the password.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return password;
}

void WipeBytes(void* bytes, std::size_t size) noexcept {
  // Unlike a plain memset, sodium_memzero is not optimised away when the memory is not used again.
  if (size != 0) sodium_memzero(bytes, size);
}

void Wipe(std::string& text) noexcept {
  // The bytes go first: clear sets the length to zero but need not erase what the buffer held.
  if (!text.empty()) sodium_memzero(text.data(), text.size());
  text.clear();
}

}  // namespace host
