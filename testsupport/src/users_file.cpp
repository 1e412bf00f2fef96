/*
 * Turns users with plain passwords into the text of a users file, hashing each password on the
 * way, then writes all the lines at once and sets the file's mode.
 */
#include "testsupport/users_file.h"

#include <sodium.h>
#include <sys/stat.h>

#include <stdexcept>

#include "testsupport/files.h"

namespace testsupport {

std::string PasswordHash(std::string_view password) {
  // sodium_init gives 1 when it has already run, so repeating it for each hash is no failure; only
  // a negative result is.
  if (sodium_init() < 0) throw std::runtime_error("libsodium no arranca");
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_MIN,
                            crypto_pwhash_MEMLIMIT_MIN, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("no hay memoria para el hash");
  }
  return hash;
}

std::string UsersLine(const User& user) {
  // The password comes second in User but its hash comes last in the line: {"x", "y", "G", "C"}
  // gives "x:G:C:" and the hash.
  return user.name + ':' + user.group + ':' + user.company + ':' + PasswordHash(user.password) + '\n';
}

void WriteUsersFile(const std::filesystem::path& path, const std::vector<User>& users) {
  std::string text;
  for (const auto& user : users) text += UsersLine(user);
  WriteFile(path, text);
  // The host believes a users file for its owner alone.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace testsupport
