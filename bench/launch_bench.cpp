// Launching: from the accepted event on a row of the tree list to the sibling procedure running on
// its own thread, against starting an empty procedure on a thread until it runs. Both end at the
// same point: the new thread, just before its procedure's first statement.
#include <benchmark/benchmark.h>

#include "benches.h"
#include "harness.h"
#include "runtime/display.h"
#include "runtime/queue.h"
#include "runtime/window.h"
#include "suite/menu_entry.h"
#include "suite/menu_host.h"

namespace bench {
namespace {

void Empty(const rt::ProcedureParams&) {}

void StartEmpty(benchmark::State& state) {
  auto& starts = TheWorld().starts;
  const void* procedure = reinterpret_cast<const void*>(&Empty);
  for (auto _ : state) {
    starts.Clear();
    const auto begun = Clock::now();
    const auto thread = rt::Start(&Empty, MenuHost::StackBytes, {std::string(), std::string("C")});
    const auto started = starts.WaitFor(procedure);
    if (thread == 0 || !started) {
      state.SkipWithError("el hilo no empezo");
      break;
    }
    state.SetIterationTime(Seconds(started->at - begun));
    rt::WaitForEnd(thread, Bound);
  }
}

// "Planes de Accion" starts DUNF:SLCHEPA with the empty text and "C".
constexpr const char* Entry = "Planes de Accion";
constexpr const char* Procedure = "DUNF:SLCHEPA";

void LaunchFromMenu(benchmark::State& state) {
  Suite* suite = SuiteOrSkip(state);
  if (suite == nullptr) return;
  const auto menu = MenuOrSkip(state);
  if (!menu) return;
  const long row = menu->RowOf(Entry);
  const void* procedure = suite->Symbol(Procedure);
  if (row == 0 || procedure == nullptr) {
    state.SkipWithError("el menu no muestra \"Planes de Accion\" o DUNF:SLCHEPA no esta");
    return;
  }
  auto& world = TheWorld();
  auto& starts = world.starts;
  const rt::FieldNo list = TreeList(*menu->Latest())->layout.no;
  for (auto _ : state) {
    const auto before = menu->Latest()->version;
    starts.Clear();
    const auto begun = Clock::now();
    rt::Input::Choose(menu->Window(), list, row);
    const auto started = starts.WaitFor(procedure);
    if (!started) {
      state.SkipWithError("el menu no inicio DUNF:SLCHEPA");
      break;
    }
    state.SetIterationTime(Seconds(started->at - begun));
    // Untimed: the menu redraws after the launch; the option's window is closed again.
    world.headless->WaitForChange(menu->Window(), before, Bound);
    const auto thread = started->thread;
    if (auto shown = world.headless->WaitFor([thread](const rt::WindowSnapshot& s) { return s.thread == thread; }, Bound)) {
      rt::Input::Close(shown->id);
    }
    if (!rt::WaitForEnd(thread, Bound)) {
      state.SkipWithError("DUNF:SLCHEPA no termino");
      break;
    }
    DrainThreadOne();
  }
}

// A bare window with one list that starts the empty procedure when a row is accepted: what the
// runtime alone costs for the event's way to the window's thread and the start.
void LaunchFromBareWindow(benchmark::State& state) {
  const StartedWindow bare([](const auto& opened) {
    rt::Queue<MenuEntry> rows = NumberedRows();
    rt::WindowLayout layout{.name = "Base036", .caption = "Base"};
    layout.controls.push_back(rt::ControlLayout{.no = 1, .name = "?List1", .kind = rt::ControlKind::List, .tree = true});
    rt::Window window(layout);
    window.BindList(1, rows, [](const MenuEntry& e) { return rt::ListRow{.text = std::string(e.TEXTO.Clipped())}; });
    window.Open();
    opened(window.Id());
    while (window.NextEvent()) {
      if (window.CurrentEvent() == rt::Event::Accepted) rt::Start(&Empty, MenuHost::StackBytes, {std::string(), std::string("C")});
      if (window.CurrentEvent() == rt::Event::CloseWindow) window.Close();
    }
  });
  const rt::WindowId id = bare.Id();
  auto& starts = TheWorld().starts;
  const void* procedure = reinterpret_cast<const void*>(&Empty);
  if (id == 0) state.SkipWithError("la ventana base no se abrio");
  for (auto _ : state) {
    if (id == 0) break;
    starts.Clear();
    const auto begun = Clock::now();
    rt::Input::Choose(id, 1, 11);
    const auto started = starts.WaitFor(procedure);
    if (!started) {
      state.SkipWithError("la ventana base no inicio el hilo");
      break;
    }
    state.SetIterationTime(Seconds(started->at - begun));
    rt::WaitForEnd(started->thread, Bound);
  }
}

}  // namespace

void RegisterLaunch(std::vector<Figure>& figures) {
  RegisterMenuAndBareWindow("Lanzamiento", {"HiloVacio", StartEmpty}, LaunchFromBareWindow, LaunchFromMenu,
                            "Lanzamiento desde el arbol", 2.0,
                            "  (ventana base que inicia el hilo al aceptar una fila)", figures);
}

}  // namespace bench
