// The baseline of the host's headless start: a program that loads the suite's libraries (the
// runtime, the class library, the data module, then the module TULVA and its siblings, as the host
// does) and exits.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>

#include "suite/data.h"

int main() {
  // One use of the data module, so that the program links it as the host does.
  GLO::USUARIO.Set(std::string_view("BANCO"));
  const auto self = std::filesystem::canonical("/proc/self/exe").parent_path();
  void* module = dlopen((self / "libTULVA.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "host_start_baseline: %s\n", dlerror());
    return 1;
  }
  return dlsym(module, "TULVA:TREEAPP") != nullptr ? 0 : 1;
}
