// A users file as the host reads it: "name:group:company:hash" lines with real salted Argon2id
// hashes (at libsodium's least cost, which the host accepts), mode 0600.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct User {
  std::string name;
  std::string password;
  std::string group;
  std::string company;
};

// A fresh salted hash of `password` in crypto_pwhash_str's form.
std::string PasswordHash(std::string_view password);

// The file's line for `user`, newline included.
std::string UsersLine(const User& user);

// Writes `path` with one line per user, mode 0600.
void WriteUsersFile(const std::filesystem::path& path, const std::vector<User>& users);

}  // namespace testsupport
