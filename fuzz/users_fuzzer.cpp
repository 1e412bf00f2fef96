// The users-file reader: whatever the file holds, either it is refused whole with a reason naming
// the file, or every entry it admits is one the writer could have written (names within their
// rules, a whole Argon2id hash); the reason and the entries go through the JSON writer, which must
// give lines that parse and never show the secret registered from the input's first line.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "json_check.h"
#include "users.h"

namespace {

std::filesystem::path File() {
  static const std::filesystem::path file = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-usuarios-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern) / "usuarios.txt";
  }();
  return file;
}

// No hash is computed: a hash of the input could ask for any amount of memory and time.
int NoHash(const char*, const char*, unsigned long long) { return -1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string secret;
  std::string_view text;
  if (!fuzzcheck::SplitSecret(input, secret, text)) return 0;
  static const auto unused = host::SetHashCheck(&NoHash);
  (void)unused;
  const auto path = File();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  ::chmod(path.c_str(), 0600);
  rt::AddSecret(secret);
  const auto file = host::UsersFile::Read(path);
  if (file.Fault()) {
    if (!file.Entries().empty() || file.Fault()->find(path.string()) == std::string::npos) std::abort();
    if (file.Verify("ana", "demo")) std::abort();
    fuzzcheck::CheckLine(host::json::Log(*file.Fault()), secret);
  } else {
    for (const auto& entry : file.Entries()) {
      if (entry.name.empty() || host::NameProblem("el usuario", entry.name, 30) ||
          host::NameProblem("el grupo", entry.group, 10) || host::NameProblem("la compania", entry.company, 30) ||
          entry.hash.rfind("$argon2id$v=19$m=", 0) != 0 || entry.hash.find_first_of(" \t\r\n:") != std::string::npos) {
        std::abort();
      }
      if (file.Find(entry.name) != &entry) std::abort();  // one line per user
      fuzzcheck::CheckLine(host::json::Log(entry.name + ":" + entry.group + ":" + entry.company), secret);
    }
  }
  rt::RemoveSecret(secret);
  return 0;
}
