// A demonstration of the suite's runtime on Linux: it loads the module TULVA the way a host does
// (by file name, its entry points by their exported names), starts it with the suite's settings,
// asks the security service about a few options, starts one option procedure on a thread of its
// own, shows its window through the headless display, closes it as a user would, and shuts down.
#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "classlib/error_class.h"
#include "classlib/ini_class.h"
#include "runtime/headless_display.h"
#include "runtime/threads.h"
#include "suite/data.h"

namespace {

using namespace std::chrono_literals;
using StartUp = void (*)(ErrorClass*, INIClass*);
using ShutDown = void (*)();
using Verify = std::uint8_t (*)(std::string, std::string, std::string);

template <class F>
F Find(void* module, const char* name) {
  auto* symbol = dlsym(module, name);
  if (symbol == nullptr) throw std::runtime_error(std::string("the module exports no ") + name);
  return reinterpret_cast<F>(symbol);
}

int Run(const std::filesystem::path& here, const std::filesystem::path& settingsPath) {
  auto display = std::make_shared<rt::HeadlessDisplay>();
  rt::SetDisplay(display);

  INIClass settings(settingsPath.string());
  GLO::USUARIO.Set(settings.Fetch("Sesion", "Usuario", ""));
  GLO::GRUPO.Set(settings.Fetch("Sesion", "Grupo", ""));
  GLO::COMPANIA.Set(settings.Fetch("Sesion", "Compania", ""));
  ErrorClass errors;
  errors.Init();
  errors.SetInteractive(false);

  void* module = dlopen((here / "libTULVA.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) throw std::runtime_error(dlerror());
  Find<StartUp>(module, "TULVA:INIT")(&errors, &settings);

  const auto user = std::string(GLO::USUARIO.Get().View());
  const auto application = std::string(WOX::APLICACION.Get().Clipped());
  std::cout << "Usuario " << user << ", aplicacion " << application << ", grupo "
            << WOX::GRUPO.Get().Clipped() << ", version " << WOX::CNFOPCION.Get().Clipped() << "\n";
  const auto verify = Find<Verify>(module, "O_VERIFI");
  for (const char* name : {"Tulva:TreeApp", "KOPRE", "AYUDASDELSISTEMA", "MIZ:GENAYUDA", "DUNF:SLCHEVE"}) {
    std::cout << "  " << name << ": " << (verify(user, application, name) ? "permitido" : "denegado") << "\n";
  }

  const auto procedure = Find<rt::Procedure>(module, "DUNF:SLCHEPA");
  const auto thread = rt::Start(procedure, 25000, {std::string(), std::string("C")});
  auto window = display->WaitFor([thread](const rt::WindowSnapshot& s) { return s.thread == thread; });
  if (!window) throw std::runtime_error("DUNF:SLCHEPA opened no window");
  std::cout << "\nHilo " << thread << ":\n" << rt::HeadlessDisplay::Render(*window);
  display->Close(window->id);
  if (!rt::WaitForEnd(thread, 10s)) throw std::runtime_error("DUNF:SLCHEPA did not end");

  Find<ShutDown>(module, "TULVA:KILL")();
  dlclose(module);
  rt::SetDisplay(nullptr);
  std::cout << "\nListo.\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const auto here = std::filesystem::canonical("/proc/self/exe").parent_path();
    return Run(here, argc > 1 ? std::filesystem::path(argv[1]) : here / "demo" / "suite.ini");
  } catch (const std::exception& e) {
    std::cerr << "evaluacion-demo: " << e.what() << "\n";
    return 1;
  }
}
