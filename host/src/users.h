// The users file: per user, the group, the company and a salted Argon2id hash of the password,
// never the password itself. One line per user, "name:group:company:hash"; lines starting with
// '#' and blank lines are comments. Written only whole, mode 0600, under a lock, through the class
// library's atomic replacement. Believed only when its owner is the caller or root, nobody else may
// write it, and its folder is not open to everyone's writes (unless sticky).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct stat;
namespace wholefile {
struct Reading;
}

namespace host {

struct UserEntry {
  std::string name;
  std::string group;
  std::string company;
  std::string hash;  // crypto_pwhash_str's encoded form
};

// How much a new hash costs: Interactive is what people get; Minimum is for tests that only need
// a valid hash quickly.
enum class HashCost { Interactive, Minimum };

// A users file larger than this is refused unread: a line per user never comes near it.
constexpr long MaxUsersFile = 1024 * 1024;

class UsersFile {
 public:
  // Reads `path`. Any doubtful line, a file that others may write, or one that is not a regular
  // file makes the whole file unusable: `Fault()` then says why, in Spanish, and no one logs in.
  static UsersFile Read(const std::filesystem::path& path);
  // An empty file that will be created at `path` by the first Write.
  static UsersFile Empty(const std::filesystem::path& path);

  const std::filesystem::path& Path() const { return path_; }
  const std::optional<std::string>& Fault() const { return fault_; }
  bool Exists() const { return exists_; }
  const std::vector<UserEntry>& Entries() const { return entries_; }
  const UserEntry* Find(std::string_view name) const;

  // Whether `password` is the password of `name`. False for an unknown user, an unusable file or
  // a malformed hash; never throws.
  bool Verify(std::string_view name, std::string_view password) const;

  // Sets the hash of `name`'s password (adding the user when new, on a line after the others;
  // group and company only change when given) and writes the file, after reading it again under
  // its lock: what other writers changed meanwhile is kept, and every other line (comments, blank
  // lines) stays as it was, where it was. Returns a Spanish message when it could not.
  std::optional<std::string> SetPassword(std::string_view name, std::string_view password,
                                         std::optional<std::string> group, std::optional<std::string> company,
                                         HashCost cost = HashCost::Interactive);

 private:
  static UsersFile FromReading(const std::filesystem::path& path, const wholefile::Reading& reading);
  std::optional<std::string> Write(const struct stat& original);

  std::filesystem::path path_;
  bool exists_ = false;
  std::optional<std::string> fault_;
  std::vector<UserEntry> entries_;
  // The file's lines as read, comments and blank lines included, and the line of each entry: a
  // rewrite changes only the line of the user whose password changes.
  std::vector<std::string> lines_;
  std::vector<std::size_t> entryLines_;
};

// Why a password cannot be kept, in Spanish; nothing when it can. The administration program
// receives it on a command line split at blanks and commas, and the suite holds 64 characters.
std::optional<std::string> PasswordProblem(std::string_view password);
// Why a user, group or company name cannot go into the users file; nothing when it can.
std::optional<std::string> NameProblem(std::string_view what, std::string_view value, std::size_t maxLength);

// How Verify checks a password against a hash (crypto_pwhash_str_verify's form: 0 when it
// matches). Tests put a counting one in its place; nullptr puts libsodium's back. Returns the one
// before.
using HashCheck = int (*)(const char* hash, const char* password, unsigned long long length);
HashCheck SetHashCheck(HashCheck check);

// Reads a password: from the terminal without echo when standard input is one (asking with
// `prompt` on standard error), otherwise one line of standard input. Empty on end of input, and
// when `cancel` (a descriptor, or -1 for none) becomes readable before a line comes.
std::optional<std::string> ReadPassword(std::string_view prompt, int cancel = -1);

// Waits until standard input has something to read; false when `cancel` becomes readable first, so
// that a request to close is not held until the next Enter. With -1 for `cancel` it waits for
// nothing. Meant for a terminal, whose reads give a line at a time: a pipe's stream may already
// hold the next line while the pipe has nothing to read.
bool InputBeforeCancel(int cancel);

// Overwrites a text's characters before it is released.
void Wipe(std::string& text) noexcept;
// Overwrites bytes where they stand, in a way the compiler keeps.
void WipeBytes(void* bytes, std::size_t size) noexcept;

}  // namespace host
