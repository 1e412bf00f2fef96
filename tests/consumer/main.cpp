// A host of its own: loads the installed module by file name, starts it with the installed
// demonstration settings, opens the menu headless, checks that it shows its tree, closes it and
// shuts the module down.
#include <dlfcn.h>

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

namespace {

using namespace std::chrono_literals;
using StartUp = void (*)(ErrorClass*, INIClass*);
using Entry = void (*)();

template <class F>
F Find(void* module, const char* name) {
  void* symbol = dlsym(module, name);
  if (symbol == nullptr) throw std::runtime_error(std::string("el modulo no exporta ") + name);
  return reinterpret_cast<F>(symbol);
}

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

  void* module = dlopen(MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) throw std::runtime_error(dlerror());
  Find<StartUp>(module, "TULVA:INIT")(&errors, &settings);
  const Entry treeApp = Find<Entry>(module, "TULVA:TREEAPP");

  const rt::ThreadNumber menu = rt::Start([treeApp] { treeApp(); }, 25000, "TULVA:TREEAPP");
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
  Find<Entry>(module, "TULVA:KILL")();
  dlclose(module);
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
