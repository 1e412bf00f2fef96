// Opening: from the start of the menu's thread to the first snapshot that shows its 36 rows,
// against a thread that builds the same window, its ten controls bound as the menu binds them, on
// 36 rows, through the runtime directly (and, as a breakdown, a window of one tree list).
#include <benchmark/benchmark.h>

#include <functional>

#include "benches.h"
#include "harness.h"
#include "runtime/queue.h"
#include "runtime/window.h"
#include "suite/menu_entry.h"
#include "suite/menu_host.h"
#include "treeapp/tree_app.h"
#include "treeapp/window_layout.h"

namespace bench {
namespace {

rt::WindowLayout BareLayout() {
  rt::WindowLayout layout{.name = "Base036", .caption = "Base", .at = {rt::DefaultSize, rt::DefaultSize, 222, 362}};
  layout.controls.push_back(rt::ControlLayout{.no = 1, .name = "?List1", .kind = rt::ControlKind::List,
                                              .at = {4, 61, 215, 300}, .tree = true});
  return layout;
}

rt::ListRow RowOf(const MenuEntry& entry) {
  return {.text = std::string(entry.TEXTO.Clipped()), .normalFg = entry.NORMALFG, .normalBg = entry.NORMALBG,
          .selectedFg = entry.SELECTEDFG, .selectedBg = entry.SELECTEDBG, .icon = entry.ICONO, .level = entry.LEVEL};
}

rt::Queue<MenuEntry> ThirtySixRows() {
  rt::Queue<MenuEntry> rows;
  for (int i = 1; i <= 36; ++i) {
    rows.Buffer().TEXTO = "Opcion " + std::to_string(i);
    rows.Buffer().LEVEL = i == 1 ? 1 : 2;
    rows.Add();
  }
  return rows;
}

// A window of one tree list with 36 rows, open until it is closed.
void BareWindow() {
  rt::Queue<MenuEntry> rows = ThirtySixRows();
  rt::Window window(BareLayout());
  window.BindList(1, rows, RowOf);
  rt::RunUntilClosed(window);
}

// The menu's own window on 36 rows, bound as the menu binds it, without the menu's start-up.
void SameWindow() {
  namespace tree = TULVA::treeapp;
  rt::Queue<MenuEntry> rows = ThirtySixRows();
  rt::String<255> find;
  std::uint8_t exact = 0;
  rt::Window window(tree::TreeLayout());
  window.BindList(tree::Field::List1, rows, tree::TreeRow);
  window.BindList(tree::Field::List2, rows, tree::FlatRow);
  window.BindCheck(tree::Field::LOC_EXACT, exact);
  window.BindText(tree::Field::loc_find, find);
  rt::RunUntilClosed(window);
}

// Starts `body` on a thread and times it until its window's first snapshot with 36 rows.
template <class StartThread>
void TimeOpening(benchmark::State& state, StartThread start) {
  auto& world = TheWorld();
  for (auto _ : state) {
    const auto begun = Clock::now();
    const rt::ThreadNumber thread = start();
    auto shown = world.headless->WaitFor(
        [thread](const rt::WindowSnapshot& s) { return s.thread == thread && TreeRows(s) == 36; }, Bound);
    if (!shown) {
      state.SkipWithError("la ventana no mostro 36 filas");
      break;
    }
    const auto arrived = world.display->FirstWithRows(shown->id, 36);
    state.SetIterationTime(Seconds(arrived.value_or(Clock::now()) - begun));
    rt::Input::Close(shown->id);
    rt::WaitForEnd(thread, Bound);
    DrainThreadOne();
  }
}

void OpenBareWindow(benchmark::State& state) {
  TimeOpening(state, [] { return rt::Start(std::function<void()>(BareWindow), MenuHost::StackBytes, "Base036"); });
}

void OpenSameWindow(benchmark::State& state) {
  TimeOpening(state, [] { return rt::Start(std::function<void()>(SameWindow), MenuHost::StackBytes, "Tulva001"); });
}

void OpenMenu(benchmark::State& state) {
  Suite* suite = SuiteOrSkip(state);
  if (suite == nullptr) return;
  if (suite->TreeApp() == nullptr) {
    state.SkipWithError("el modulo aun no exporta TULVA:TREEAPP");
    return;
  }
  const auto entry = suite->TreeApp();
  TimeOpening(state, [entry] { return rt::Start(std::function<void()>([entry] { entry(); }), MenuHost::StackBytes, MenuHost::TreeAppEntry); });
}

}  // namespace

void RegisterOpening(std::vector<Figure>& figures) {
  Register({{"Apertura/VentanaBase", OpenBareWindow}, {"Apertura/MismaVentana", OpenSameWindow},
            {"Apertura/Menu", OpenMenu}},
           {{"Apertura del menu hasta sus 36 filas", "Apertura/Menu", "Apertura/MismaVentana", 1.2},
            {"  (frente a una ventana de una sola lista de 36 filas)", "Apertura/Menu", "Apertura/VentanaBase", 0}},
           figures);
}

}  // namespace bench
