// The terminal start's floor: a program that links the suite's libraries as the host does, loads
// the module TULVA and its siblings with dlopen, and draws the same screen with plain ncurses.
// Against it, the host's figure is what the menu's own code adds to the libraries it needs.
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "screen.h"
#include "suite/data.h"
#include "suite/menu_host.h"
#include "suite/module_library.h"

int main() {
  GLO::USUARIO.Set(std::string_view("BANCO"));  // links the data module as the host does
  const auto self = std::filesystem::canonical("/proc/self/exe").parent_path();
  try {
    const auto module = suite::ModuleLibrary::Open(self / MenuHost::ModuleFile);
    if (module.Find(MenuHost::TreeAppEntry) == nullptr) return 1;
    return startup::DrawAndWait();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "startup_floor: %s\n", e.what());
    return 1;
  }
}
