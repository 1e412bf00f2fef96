/*
 * Times menu work by stamping events on the thread where they happen and letting the benchmark
 * thread look the stamps up afterwards. MakeWorld has to run first: it installs the display that
 * records when each snapshot arrives and the observer that records when each runtime thread
 * begins. Suite::Get then loads the module once, MenuSession or StartedWindow opens a window on
 * its own thread, and the benchmark waits on the headless display or the thread starts. Stamps and
 * starts are each guarded by their own mutex because other threads write them.
 */
#include "harness.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <iostream>

#include "benches.h"
#include "classlib/error_class.h"
#include "classlib/ini_class.h"
#include "runtime/events.h"
#include "suite/data.h"
#include "suite/menu_host.h"
#include "suite/module_library.h"

namespace bench {
namespace {

using namespace std::chrono_literals;
using StartUp = void (*)(ErrorClass*, INIClass*);

// The security service reads a policy again at every question while the file has changed within
// the last two seconds; a run started right after a build sees that, so it is said.
void WarnIfUnsettled(const std::filesystem::path& policy) {
  struct stat status {};
  if (::stat(policy.c_str(), &status) != 0) return;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The later of the two times counts, because a copy that preserves the modification time still
  // updates the change time.
  const auto latest = std::max(status.st_mtim.tv_sec, status.st_ctim.tv_sec);
  // Both times are whole seconds, so the limit is 3 rather than 2: a change at 10.9 checked at
  // 12.8 is 1.9 s old but gives 12 - 10 = 2.
  if (now.tv_sec - latest < 3) {
    std::cerr << "aviso: " << policy.string()
              << " cambio hace menos de 3 s; el servicio de seguridad la vuelve a leer en cada pregunta mientras tanto\n";
  }
}

}  // namespace

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

benchmark::internal::Benchmark* RegisterTimed(const char* name, void (*run)(benchmark::State&)) {
  return benchmark::RegisterBenchmark(name, run)->UseManualTime()->Unit(benchmark::kMicrosecond);
}

void Register(std::initializer_list<Timed> timed, std::initializer_list<Figure> added, std::vector<Figure>& figures) {
  for (const auto& t : timed) RegisterTimed(t.name, t.run);
  figures.insert(figures.end(), added);
}

void RegisterMenuAndBareWindow(const std::string& group, Timed baseline, void (*bare)(benchmark::State&),
                               void (*menu)(benchmark::State&), const std::string& title, double target,
                               const std::string& bareTitle, std::vector<Figure>& figures) {
  const std::string base = group + "/" + baseline.name, window = group + "/VentanaBase", shown = group + "/Menu";
  // With group "Lanzamiento" and baseline "HiloVacio" the first name is "Lanzamiento/HiloVacio".
  // The three strings are locals that outlive the call, which keeps the c_str pointers valid. The
  // figures repeat these names exactly, since they refer to benchmarks by registered name.
  Register({{base.c_str(), baseline.run}, {window.c_str(), bare}, {shown.c_str(), menu}},
           {{title, shown, base, target}, {bareTitle, window, base, 0}}, figures);
}

// --- StampingDisplay

void StampingDisplay::Show(std::shared_ptr<const rt::WindowSnapshot> snapshot) {
  // Taken before the rows are counted and the lock is awaited, so neither cost enters the stamp.
  const auto now = Clock::now();
  const auto rows = TreeRows(*snapshot);
  {
    std::lock_guard lock(mutex_);
    auto& kept = arrivals_[snapshot->id];
    kept.push_back({snapshot->version, now, rows});
    // Only the newest 64 stamps of a window stay, so the 65th snapshot pushes out the first and
    // lookups no longer find it.
    if (kept.size() > Kept) kept.pop_front();
  }
  // Forwarded after stamping, so whoever the inner display wakes for this snapshot already finds
  // its stamp. The lock is released by then, and the move comes last because the snapshot is read
  // above.
  inner_->Show(std::move(snapshot));
}

void StampingDisplay::Closed(rt::WindowId window) {
  {
    std::lock_guard lock(mutex_);
    arrivals_.erase(window);
  }
  inner_->Closed(window);
}

// Searches oldest first, so the earliest kept match wins. `match` runs with the mutex held and
// must not call back into this display.
std::optional<Clock::time_point> StampingDisplay::FirstStamp(rt::WindowId window,
                                                             const std::function<bool(const Stamp&)>& match) const {
  std::lock_guard lock(mutex_);
  auto it = arrivals_.find(window);
  if (it == arrivals_.end()) return std::nullopt;
  for (const auto& stamp : it->second) {
    if (match(stamp)) return stamp.at;
  }
  return std::nullopt;
}

std::optional<Clock::time_point> StampingDisplay::Arrival(rt::WindowId window, std::uint64_t version) const {
  return FirstStamp(window, [version](const Stamp& stamp) { return stamp.version == version; });
}

std::optional<Clock::time_point> StampingDisplay::FirstWithRows(rt::WindowId window, std::size_t rows) const {
  return FirstStamp(window, [rows](const Stamp& stamp) { return stamp.rows == rows; });
}

// --- ThreadStarts

void ThreadStarts::Install() {
  subscription_ = rt::SubscribeThreads([this](const rt::ThreadEvent& event) {
    if (!event.started) return;
    // Read before taking the lock, so waiting for it does not delay the recorded start.
    const auto now = Clock::now();
    {
      std::lock_guard lock(mutex_);
      starts_.push_back({event.thread, event.procedure, now});
    }
    arrived_.notify_all();
  });
}

void ThreadStarts::Clear() {
  std::lock_guard lock(mutex_);
  starts_.clear();
}

// A null `procedure` accepts any thread. Starts are not consumed: without a Clear between two
// launches of the same procedure, the second wait would return the first launch's time. A start
// noted before the wait begins is still found, and a timeout gives an empty result.
std::optional<ThreadStarts::Start> ThreadStarts::WaitFor(const void* procedure, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  std::optional<Start> found;
  arrived_.wait_for(lock, timeout, [&] {
    for (const auto& start : starts_) {
      if (procedure == nullptr || start.procedure == procedure) {
        found = start;
        return true;
      }
    }
    return false;
  });
  return found;
}

// --- World

World& TheWorld() {
  static World world;
  return world;
}

void MakeWorld() {
  auto& world = TheWorld();
  rt::ThisThread();  // the benchmarks' thread is thread 1, the host's
  world.headless = std::make_shared<rt::HeadlessDisplay>();
  world.display = std::make_shared<StampingDisplay>(world.headless);
  rt::SetDisplay(world.display);
  world.starts.Install();
}

// --- Suite

struct Suite::Managers {
  // The module's init receives the addresses of both managers, so they belong to the suite and are
  // destroyed only after its destructor body has stopped the module.
  INIClass settings;
  ErrorClass errors;
};

namespace {
std::string loadFailure;
std::unique_ptr<Suite> loaded;
// Stays true after a failure or a Release, so the load is attempted once and later calls to Get
// return null.
bool tried = false;
}  // namespace

void Suite::Release() { loaded.reset(); }

Suite* Suite::Get(std::string* why) {
  if (!tried) {
    tried = true;
    loaded = Load();
  }
  if (!loaded && why != nullptr) *why = loadFailure;
  return loaded.get();
}

std::unique_ptr<Suite> Suite::Load() {
  {
    // The constructor is private, which rules out make_unique here.
    std::unique_ptr<Suite> made(new Suite);
    try {
      // Paths start from the executable's folder, so the working directory does not matter.
      const auto here = std::filesystem::canonical("/proc/self/exe").parent_path();
      const auto settingsFolder = here / "bench";
      if (!std::filesystem::exists(settingsFolder / "suite.ini")) {
        throw std::runtime_error("faltan los ajustes " + (settingsFolder / "suite.ini").string());
      }
      WarnIfUnsettled(settingsFolder / "seguridad.ini");

      made->managers_ = std::make_unique<Managers>();
      auto& settings = made->managers_->settings;
      settings.Init((settingsFolder / "suite.ini").string());
      GLO::USUARIO.Set(settings.Fetch("Sesion", "Usuario", ""));
      GLO::GRUPO.Set(settings.Fetch("Sesion", "Grupo", ""));
      GLO::COMPANIA.Set(settings.Fetch("Sesion", "Compania", ""));
      made->managers_->errors.Init();
      made->managers_->errors.SetInteractive(false);

      made->module_ = suite::ModuleLibrary::Open(here / MenuHost::ModuleFile);
      auto init = made->module_.Need<StartUp>(MenuHost::InitEntry);
      made->kill_ = made->module_.Need<Entry>(MenuHost::KillEntry);
      // Looked up with Find because this entry may be absent; MenuSession then reports it instead
      // of the whole load failing.
      made->treeApp_ = reinterpret_cast<Entry>(made->module_.Find(MenuHost::TreeAppEntry));
      init(&made->managers_->errors, &made->managers_->settings);
    } catch (const std::exception& e) {
      // Returning destroys the partly built suite, and its destructor undoes only what was
      // reached.
      loadFailure = e.what();
      return nullptr;
    }
    return made;
  }
}

Suite::~Suite() {
  // The handle is null when loading failed before the module was opened. Otherwise the order
  // matters: threads may be running module code, so they end first, then the kill entry runs, and
  // only then is the code unloaded.
  if (module_.Handle() != nullptr) {
    rt::Shutdown(Bound);
    if (kill_ != nullptr) kill_();
    module_.Close();
  }
}

void* Suite::Symbol(const char* name) const { return module_.Find(name); }

// --- snapshots

const rt::ControlSnapshot* TreeList(const rt::WindowSnapshot& snapshot) {
  // The returned pointer points into the snapshot, so the caller must keep the snapshot alive
  // while using it.
  if (const auto* list = snapshot.Control("?List1")) return list;
  for (const auto& control : snapshot.controls) {
    if (control.layout.kind == rt::ControlKind::List) return &control;
  }
  return nullptr;
}

std::size_t TreeRows(const rt::WindowSnapshot& snapshot) {
  const auto* list = TreeList(snapshot);
  return list ? list->rows.size() : 0;
}

// --- MenuSession

MenuSession::MenuSession(Suite& suite) {
  auto entry = suite.TreeApp();
  if (entry == nullptr) {
    why_ = "el modulo aun no exporta TULVA:TREEAPP";
    return;
  }
  thread_ = rt::Start(std::function<void()>([entry] { entry(); }), MenuHost::StackBytes, MenuHost::TreeAppEntry);
  if (thread_ == 0) {
    why_ = "no se pudo iniciar el hilo del menu";
    return;
  }
  const auto thread = thread_;
  // The thread number tells this menu from other windows, and the row count passes over snapshots
  // taken before the list is full. After 10 s without a match `latest_` stays null, which is what
  // Ok() tests.
  latest_ = TheWorld().headless->WaitFor(
      [thread](const rt::WindowSnapshot& s) { return s.thread == thread && TreeRows(s) == 36; }, Bound);
  if (!latest_) why_ = "el menu no mostro sus 36 filas";
  DrainThreadOne();
}

MenuSession::~MenuSession() {
  // Without a snapshot there is no window id to close, so the destructor can only wait for the
  // thread, up to the bound.
  if (latest_) rt::Input::Close(latest_->id);
  if (thread_ != 0) rt::WaitForEnd(thread_, Bound);
  DrainThreadOne();
}

std::shared_ptr<const rt::WindowSnapshot> MenuSession::Latest() const {
  // `latest_` keeps the first full snapshot and serves here for its window id; the current state
  // comes from the display.
  return latest_ ? TheWorld().headless->Latest(latest_->id) : nullptr;
}

long MenuSession::RowOf(const std::string& text) const {
  auto snapshot = Latest();
  const auto* list = snapshot ? TreeList(*snapshot) : nullptr;
  if (list == nullptr) return 0;
  for (std::size_t i = 0; i < list->rows.size(); ++i) {
    // Compared after clipping the row's text. A match at index 10 returns 11, leaving 0 free to
    // mean not found.
    if (rt::Clip(list->rows[i].text) == text) return static_cast<long>(i) + 1;
  }
  return 0;
}

Suite* SuiteOrSkip(benchmark::State& state) {
  std::string why;
  Suite* suite = Suite::Get(&why);
  if (suite == nullptr) state.SkipWithError(why.c_str());
  return suite;
}

std::unique_ptr<MenuSession> MenuOrSkip(benchmark::State& state) {
  Suite* suite = SuiteOrSkip(state);
  if (suite == nullptr) return nullptr;
  auto menu = std::make_unique<MenuSession>(*suite);
  if (menu->Ok()) return menu;
  state.SkipWithError(menu->Why().c_str());
  return nullptr;
}

rt::Queue<MenuEntry> NumberedRows() {
  rt::Queue<MenuEntry> rows;
  for (int i = 1; i <= 36; ++i) {
    rows.Buffer().TEXTO = "Opcion " + std::to_string(i);
    rows.Add();
  }
  return rows;
}

StartedWindow::StartedWindow(std::function<void(const Opened& opened)> body) {
  struct Shown {
    std::mutex mutex;
    std::condition_variable ready;
    rt::WindowId id = 0;
  };
  // Shared with the window's thread, which may outlive a wait that gave up.
  auto shown = std::make_shared<Shown>();
  thread_ = rt::Start(std::function<void()>([shown, body = std::move(body)] {
    // The id is handed over from inside `body`, which then goes on running the window's event loop
    // on this thread.
    body([&shown](rt::WindowId id) {
      {
        std::lock_guard lock(shown->mutex);
        shown->id = id;
      }
      shown->ready.notify_all();
    });
  }), MenuHost::StackBytes, "Base036");
  std::unique_lock lock(shown->mutex);
  // The predicate covers an id set before the wait starts. If the bound passes first, the id read
  // below, still under the lock, is 0.
  shown->ready.wait_for(lock, Bound, [&] { return shown->id != 0; });
  id_ = shown->id;
}

StartedWindow::~StartedWindow() {
  if (id_ != 0) rt::Input::Close(id_);
  rt::WaitForEnd(thread_, Bound);
}

void DrainThreadOne() { rt::TakePending(); }

}  // namespace bench
