// A host of its own: loads the installed module by file name, starts it with the installed
// demonstration settings, opens the menu headless, checks that it shows its tree, closes it and
// shuts the module down.
#include <chrono>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "classlib/error_class.h"
#include "classlib/ini_class.h"
#include "runtime/headless_display.h"
#include "runtime/threads.h"
#include "suite/data.h"
#include "suite/menu_host.h"
#include "suite/module_library.h"

namespace {

using namespace std::chrono_literals;
using StartUp = void (*)(ErrorClass*, INIClass*);
using Entry = void (*)();

int Run() {
  auto display = std::make_shared<rt::HeadlessDisplay>();
  rt::SetDisplay(display);

  INIClass settings(SETTINGS_PATH);
  // The demonstration user admitted to everything.
  GLO::USUARIO.Set("ana");
  GLO::GRUPO.Set("ADM");
  GLO::COMPANIA.Set(settings.Fetch("Sesion", "Compania", ""));
  ErrorClass errors;
  errors.Init();
  errors.SetInteractive(false);

  auto module = suite::ModuleLibrary::Open(MODULE_PATH);
  module.Need<StartUp>(MenuHost::InitEntry)(&errors, &settings);
  const Entry treeApp = module.Need<Entry>(MenuHost::TreeAppEntry);

  const rt::ThreadNumber menu = rt::Start([treeApp] { treeApp(); }, MenuHost::StackBytes, MenuHost::TreeAppEntry);
  // The window opens first and shows its tree once it is built.
  const auto window = display->WaitFor(
      [](const rt::WindowSnapshot& s) {
        const rt::ControlSnapshot* tree = s.Control("?List1");
        return s.caption == "Sistema de Evaluacion" && tree != nullptr && !tree->rows.empty();
      },
      20s);
  if (!window) {
    rt::Shutdown(20s);
    throw std::runtime_error("el menu no mostro su arbol");
  }
  const rt::ControlSnapshot* tree = window->Control("?List1");
  std::cout << "Menu \"" << window->caption << "\" con " << tree->rows.size() << " filas a la vista\n";

  display->Close(window->id);
  if (!rt::WaitForEnd(menu, 20s)) {
    rt::Shutdown(20s);
    throw std::runtime_error("el menu no termino");
  }
  module.Need<Entry>(MenuHost::KillEntry)();
  module.Close();
  rt::SetDisplay(nullptr);
  std::cout << "Listo.\n";
  return 0;
}

}  // namespace

int main() {
  try {
    return Run();
  } catch (const std::exception& e) {
    std::cerr << "otro_anfitrion: " << e.what() << "\n";
    return 1;
  }
}
