// Stand-in for the suite's administration program. It reads its command line the way the real
// one does and shows who called it; the password is read and never shown.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "arguments.h"
#include "runtime/screen.h"
#include "suite/module_library.h"
#include "window_module.h"

namespace {

// The window module beside the program, or none: without it the program prints.
kopre::WindowEntry FindWindow() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return nullptr;
  const auto path = self.parent_path() / kopre::WindowModule;
  if (!std::filesystem::exists(path, error)) return nullptr;
  std::string why;
  auto module = suite::ModuleLibrary::TryOpen(path, why);
  if (module.Handle() == nullptr) {
    std::cerr << "KoPRE.exe: no se puede abrir la ventana " << path.string() << " (" << why
              << "); se muestra en el terminal.\n";
    return nullptr;
  }
  // The window's module stays to the program's end, where Qt's own exit handlers run.
  module.Keep();
  return reinterpret_cast<kopre::WindowEntry>(module.Find(kopre::WindowEntryName));
}

}  // namespace

int main(int argc, char** argv) {
  const kopre::Arguments arguments = kopre::ParseCommandLine(argc, argv);
  kopre::HidePassword(argc, argv, arguments);
  if (rt::HasScreen()) {
    if (const auto window = FindWindow()) return window(argc > 0 ? argv[0] : "KoPRE.exe", arguments);
  }
  std::cout << kopre::ShownText(arguments) << std::flush;
  return 0;
}
