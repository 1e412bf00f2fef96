// What every benchmark of the menu stands on: the module loaded as a host loads it, a headless
// display that stamps each snapshot as it arrives, the moment each runtime thread starts, and a
// menu open on a thread of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "runtime/display.h"
#include "runtime/headless_display.h"
#include "runtime/queue.h"
#include "runtime/threads.h"
#include "suite/menu_entry.h"
#include "suite/module_library.h"

namespace bench {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds Bound{10000};

double Seconds(Clock::duration d);

// Registers a benchmark that times its iterations itself, reported in microseconds.
benchmark::internal::Benchmark* RegisterTimed(const char* name, void (*run)(benchmark::State&));

// Forwards to a headless display and notes when each snapshot reached it.
class StampingDisplay final : public rt::Display {
 public:
  explicit StampingDisplay(std::shared_ptr<rt::HeadlessDisplay> inner) : inner_(std::move(inner)) {}
  void Show(std::shared_ptr<const rt::WindowSnapshot> snapshot) override;
  void Closed(rt::WindowId window) override;
  rt::Buttons Ask(const rt::MessageRequest& request) override { return inner_->Ask(request); }
  void ReleaseWaiting() override { inner_->ReleaseWaiting(); }

  rt::HeadlessDisplay& Headless() { return *inner_; }
  // When version `version` of the window reached the display; empty when it is no longer known.
  std::optional<Clock::time_point> Arrival(rt::WindowId window, std::uint64_t version) const;
  // When the first snapshot of the window whose tree list held `rows` rows reached the display.
  std::optional<Clock::time_point> FirstWithRows(rt::WindowId window, std::size_t rows) const;

 private:
  struct Stamp {
    std::uint64_t version = 0;
    Clock::time_point at;
    std::size_t rows = 0;
  };
  std::optional<Clock::time_point> FirstStamp(rt::WindowId window, const std::function<bool(const Stamp&)>& match) const;
  static constexpr std::size_t Kept = 64;
  std::shared_ptr<rt::HeadlessDisplay> inner_;
  mutable std::mutex mutex_;
  std::map<rt::WindowId, std::deque<Stamp>> arrivals_;
};

// Notes the moment each runtime thread begins (on that thread, just before its procedure runs).
class ThreadStarts {
 public:
  void Install();
  // Forgets what was noted so far.
  void Clear();
  // Waits for the first thread that began after the last Clear and satisfies `match`.
  struct Start {
    rt::ThreadNumber thread = 0;
    const void* procedure = nullptr;
    Clock::time_point at;
  };
  std::optional<Start> WaitFor(const void* procedure, std::chrono::milliseconds timeout = Bound);

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Start> starts_;
  rt::Subscription subscription_;  // last, so that it is released first
};

// The process-wide pieces: thread 1, the display, the thread observer. Made once by main.
struct World {
  std::shared_ptr<rt::HeadlessDisplay> headless;
  std::shared_ptr<StampingDisplay> display;
  ThreadStarts starts;
};
World& TheWorld();
void MakeWorld();

// The module TULVA loaded from the program's folder with dlopen and started with a settings file
// and a policy that allows everything. Loaded once, on first use, and stopped at exit.
class Suite {
 public:
  // Null, with the reason in `why`, when the module cannot be loaded or started.
  static Suite* Get(std::string* why);
  // Shuts the runtime's threads down, stops and unloads the module (at the end of the run).
  static void Release();
  ~Suite();

  using Entry = void (*)();
  // TULVA:TREEAPP, or null while the module does not export it.
  Entry TreeApp() const noexcept { return treeApp_; }
  void* Symbol(const char* name) const;

 private:
  Suite() = default;
  static std::unique_ptr<Suite> Load();
  suite::ModuleLibrary module_;
  Entry treeApp_ = nullptr;
  Entry kill_ = nullptr;
  struct Managers;
  std::unique_ptr<Managers> managers_;
};

// The 36-row list of a snapshot: the field named "?List1", or the first list.
const rt::ControlSnapshot* TreeList(const rt::WindowSnapshot& snapshot);
std::size_t TreeRows(const rt::WindowSnapshot& snapshot);

// A menu (TULVA:TREEAPP) running on a runtime thread of its own, shown with its 36 rows.
class MenuSession {
 public:
  // Opens the menu; `why` tells what failed when Ok() is false.
  explicit MenuSession(Suite& suite);
  ~MenuSession();
  bool Ok() const noexcept { return latest_ != nullptr; }
  const std::string& Why() const noexcept { return why_; }

  rt::WindowId Window() const noexcept { return latest_ ? latest_->id : 0; }
  rt::ThreadNumber Thread() const noexcept { return thread_; }
  std::shared_ptr<const rt::WindowSnapshot> Latest() const;
  // The 1-based row of ?List1 whose text is `text`; 0 when there is none.
  long RowOf(const std::string& text) const;

 private:
  rt::ThreadNumber thread_ = 0;
  std::shared_ptr<const rt::WindowSnapshot> latest_;
  std::string why_;
};

// The loaded suite, or nullptr once `state` has been told why the benchmark is skipped.
Suite* SuiteOrSkip(benchmark::State& state);
// The menu opened on the loaded suite, or nullptr once `state` has been told why it is skipped.
std::unique_ptr<MenuSession> MenuOrSkip(benchmark::State& state);

// The rows of a bare window: "Opcion 1" to "Opcion 36".
rt::Queue<MenuEntry> NumberedRows();

// A window that `body` opens on a runtime thread of its own ("Base036"), closed and its thread
// waited for when this ends.
class StartedWindow {
 public:
  using Opened = std::function<void(rt::WindowId)>;
  // `body` calls `opened` with the window's id once the window is open.
  explicit StartedWindow(std::function<void(const Opened& opened)> body);
  ~StartedWindow();
  StartedWindow(const StartedWindow&) = delete;
  StartedWindow& operator=(const StartedWindow&) = delete;

  // 0 when the window did not open within the bound.
  rt::WindowId Id() const noexcept { return id_; }

 private:
  rt::ThreadNumber thread_ = 0;
  rt::WindowId id_ = 0;
};

// Empties thread 1's queue of the notifications that the menu sends it.
void DrainThreadOne();

}  // namespace bench
