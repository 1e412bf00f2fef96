// Round trip: thread 1 posts an event to the menu and waits for the snapshot that it causes,
// against a bare ping-pong of two threads over a mutex and a condition variable.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "benches.h"
#include "harness.h"
#include "runtime/events.h"
#include "runtime/queue.h"
#include "runtime/window.h"
#include "suite/menu_entry.h"
#include "suite/menu_host.h"

namespace bench {
namespace {

void PingPong(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable wake;
  long sent = 0;
  long answered = 0;
  bool stop = false;
  std::thread partner([&] {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return stop || sent != answered; });
      if (stop) return;
      answered = sent;
      wake.notify_all();
    }
  });
  for (auto _ : state) {
    const auto begun = Clock::now();
    {
      std::unique_lock lock(mutex);
      ++sent;
      wake.notify_all();
      wake.wait(lock, [&] { return answered == sent; });
    }
    state.SetIterationTime(Seconds(Clock::now() - begun));
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  wake.notify_all();
  partner.join();
}

// The host's request to show the menu again: on a shown menu it only redraws the window.
constexpr rt::EventCode ShowAgain = MenuHost::ShowMenuEvent;

// Posts `event` to the window and waits until thread 1 holds the snapshot that answers it.
void TimeRoundTrips(benchmark::State& state, rt::WindowId window, rt::EventCode event) {
  auto& headless = *TheWorld().headless;
  for (auto _ : state) {
    const auto before = headless.Latest(window);
    if (!before) {
      state.SkipWithError("la ventana se cerro");
      break;
    }
    const auto begun = Clock::now();
    rt::PostToWindow(window, rt::EventRecord{.code = event});
    const auto after = headless.WaitForChange(window, before->version, Bound);
    const auto done = Clock::now();
    if (!after) {
      state.SkipWithError("el evento no produjo una imagen nueva");
      break;
    }
    state.SetIterationTime(Seconds(done - begun));
  }
}

void MenuRoundTrip(benchmark::State& state) {
  const auto menu = MenuOrSkip(state);
  if (!menu) return;
  TimeRoundTrips(state, menu->Window(), ShowAgain);
}

// A bare window with two lists of the same 36 rows (as many as the menu shows) that redraws on
// the host's request: what the runtime alone costs for the same round trip.
void BareRoundTrip(benchmark::State& state) {
  const StartedWindow bare([](const auto& opened) {
    rt::Queue<MenuEntry> rows = NumberedRows();
    rt::WindowLayout layout{.name = "Base036", .caption = "Base"};
    layout.controls.push_back(rt::ControlLayout{.no = 1, .name = "?List1", .kind = rt::ControlKind::List, .tree = true});
    layout.controls.push_back(rt::ControlLayout{.no = 2, .name = "?List2", .kind = rt::ControlKind::List});
    rt::Window window(layout);
    auto text = [](const MenuEntry& e) { return rt::ListRow{.text = std::string(e.TEXTO.Clipped()), .level = e.LEVEL}; };
    window.BindList(1, rows, text);
    window.BindList(2, rows, text);
    window.Open();
    opened(window.Id());
    while (window.NextEvent()) {
      if (window.CurrentEvent() == ShowAgain) window.Redraw();
      if (window.CurrentEvent() == rt::Event::CloseWindow) window.Close();
    }
  });
  const rt::WindowId id = bare.Id();
  if (id == 0 || !TheWorld().headless->WaitUntil(id, [](const rt::WindowSnapshot&) { return true; }, Bound)) {
    state.SkipWithError("la ventana base no se abrio");
  } else {
    TimeRoundTrips(state, id, ShowAgain);
  }
}

}  // namespace

void RegisterRoundTrip(std::vector<Figure>& figures) {
  RegisterMenuAndBareWindow("IdaVuelta", {"MutexCondicion", PingPong}, BareRoundTrip, MenuRoundTrip,
                            "Ida y vuelta de un evento del hilo 1", 3.0,
                            "  (ventana base de 36 filas, la misma ida y vuelta)", figures);
}

}  // namespace bench
