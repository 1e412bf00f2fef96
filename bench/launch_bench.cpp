// Launching: from the accepted event on a row of the tree list to the sibling procedure running on
// its own thread, against starting an empty procedure on a thread until it runs. Both end at the
// same point: the new thread, just before its procedure's first statement.
#include <benchmark/benchmark.h>

#include "benches.h"
#include "harness.h"
#include "runtime/display.h"

namespace bench {
namespace {

void Empty(const rt::ProcedureParams&) {}

void StartEmpty(benchmark::State& state) {
  auto& starts = TheWorld().starts;
  const void* procedure = reinterpret_cast<const void*>(&Empty);
  for (auto _ : state) {
    starts.Clear();
    const auto begun = Clock::now();
    const auto thread = rt::Start(&Empty, 25000, {std::string(), std::string("C")});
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
  std::string why;
  Suite* suite = Suite::Get(&why);
  if (suite == nullptr) {
    state.SkipWithError(why.c_str());
    return;
  }
  MenuSession menu(*suite);
  if (!menu.Ok()) {
    state.SkipWithError(menu.Why().c_str());
    return;
  }
  const long row = menu.RowOf(Entry);
  const void* procedure = suite->Symbol(Procedure);
  if (row == 0 || procedure == nullptr) {
    state.SkipWithError("el menu no muestra \"Planes de Accion\" o DUNF:SLCHEPA no esta");
    return;
  }
  auto& world = TheWorld();
  auto& starts = world.starts;
  const rt::FieldNo list = TreeList(*menu.Latest())->layout.no;
  for (auto _ : state) {
    const auto before = menu.Latest()->version;
    starts.Clear();
    const auto begun = Clock::now();
    rt::Input::Choose(menu.Window(), list, row);
    const auto started = starts.WaitFor(procedure);
    if (!started) {
      state.SkipWithError("el menu no inicio DUNF:SLCHEPA");
      break;
    }
    state.SetIterationTime(Seconds(started->at - begun));
    // Untimed: the menu redraws after the launch; the option's window is closed again.
    world.headless->WaitForChange(menu.Window(), before, Bound);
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

}  // namespace

void RegisterLaunch(std::vector<Figure>& figures) {
  benchmark::RegisterBenchmark("Lanzamiento/HiloVacio", StartEmpty)->UseManualTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Lanzamiento/Menu", LaunchFromMenu)->UseManualTime()->Unit(benchmark::kMicrosecond);
  figures.push_back({"Lanzamiento desde el arbol", "Lanzamiento/Menu", "Lanzamiento/HiloVacio", 2.0});
}

}  // namespace bench
