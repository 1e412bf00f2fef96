// The terminal host's path from an accepted login to the menu's tree on the terminal: the display,
// thread 1's events, the module loaded and started, the menu's tree drawn. The login is taken as
// accepted (identity set, no hash computed), so its deliberate cost is left out.
#include <chrono>
#include <memory>

#include "host/session.h"
#include "runtime/display.h"
#include "runtime/events.h"
#include "suite/data.h"
#include "termdisplay/term_display.h"
#include "terminal.h"

int main() {
  using namespace std::chrono_literals;
  const auto start = bench::Clock::now();
  bench::Terminal terminal;
  host::Session session(host::Options{});
  GLO::USUARIO.Set(std::string_view("ana"));
  GLO::GRUPO.Set(std::string_view("ADM"));
  GLO::COMPANIA.Set(std::string_view("ACME"));

  auto display = std::make_shared<termdisplay::TermDisplay>(terminal.Slave(), terminal.Slave(), "xterm-256color");
  display->SetHooks({.wake = [&session] {
    for (const auto& event : rt::TakePending()) session.Handle(event);
  }});
  rt::SetDisplay(display);
  rt::SetWakeHandler([display] { display->Wake(); });
  session.Load();
  session.StartMenu();
  const auto drawn = [&] {
    for (const auto& line : display->Lines()) {
      if (line.find("+ Administracion") != std::string::npos) return true;
    }
    return false;
  };
  const auto deadline = bench::Clock::now() + 10s;
  while (!drawn()) {
    if (bench::Clock::now() > deadline) return 1;
    display->Step(100ms);
  }
  bench::Report(bench::Clock::now() - start);
  const int code = session.Finish(10s, [&display] { display->RenderPending(); });
  rt::SetWakeHandler({});
  rt::SetDisplay(nullptr);
  display->End();
  return code < 64 ? 0 : 1;
}
