// The baseline of the host's headless start: a program that loads the suite's libraries (the
// runtime, the class library, the data module, then the module TULVA and its siblings, as the host
// does) and exits.
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "suite/data.h"
#include "suite/menu_host.h"
#include "suite/module_library.h"

int main() {
  // One use of the data module, so that the program links it as the host does.
  GLO::USUARIO.Set(std::string_view("BANCO"));
  const auto self = std::filesystem::canonical("/proc/self/exe").parent_path();
  try {
    const auto module = suite::ModuleLibrary::Open(self / MenuHost::ModuleFile);
    return module.Find(MenuHost::TreeAppEntry) != nullptr ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "host_start_baseline: %s\n", e.what());
    return 1;
  }
}
