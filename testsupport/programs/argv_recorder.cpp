// Writes every argument it received, argv[0] included, one per line, to the file named by its
// first argument; the tests read it to see exactly what a started program was given. When that
// name ends in ".fds" it writes instead the descriptors it was started with, one per line.
#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

namespace {

std::set<int> OpenDescriptors() {
  std::set<int> open;
  DIR* listing = opendir("/proc/self/fd");
  if (listing == nullptr) return open;
  const int own = dirfd(listing);
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != own) open.insert(fd);
  }
  closedir(listing);
  return open;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string_view target(argv[1]);
  const bool descriptors = target.size() > 4 && target.substr(target.size() - 4) == ".fds";
  const auto open = descriptors ? OpenDescriptors() : std::set<int>{};  // before the output opens
  std::ofstream out(argv[1], std::ios::trunc);
  if (descriptors) {
    for (const int fd : open) out << fd << '\n';
  } else {
    for (int i = 0; i < argc; ++i) out << argv[i] << '\n';
  }
  out.close();
  return out ? 0 : 1;
}
