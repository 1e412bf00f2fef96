// host_bench: the host's own figures, each against a baseline measured in the same run, in
// alternating rounds; prints the medians and their ratios, and with --tabla=FILE writes them as a
// Markdown table too. Rounds: the first argument that is a number (default 31).
//   - scripted launch: HeadlessRun::Do of `elegir ?List1 "Planes de Accion"` until it returns
//     (the option window's line written), against rt::Input::Choose of the same row until the
//     option window's first snapshot reaches the display, in the same process and the same run;
//   - headless start: spawning `evaluacion --headless` until its first window line, against
//     spawning a program that loads the suite's libraries and exits, until it has exited.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "headless.h"
#include "host/session.h"
#include "host_settings.h"
#include "paths.h"
#include "runtime/display.h"
#include "runtime/events.h"
#include "script.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// Shared by the users file, the login in Launches and the environment Spawn gives its child, so
// the three agree.
constexpr const char* Password = "banco-clave-de-prueba";

// Keeps the fraction, so 1500 ns gives 1.5.
double Micro(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Takes its own copy because it sorts. An even count averages the two middle values: {9, 1, 5, 3}
// sorts to 1, 3, 5, 9 and gives (3 + 5) / 2 = 4. An empty list gives -1, which no measured time
// can be.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const auto n = values.size();
  if (n == 0) return -1;
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Ends the whole process with code 1. Since it never returns, callers can use the checked value
// straight after it.
[[noreturn]] void Fail(const std::string& what) {
  std::cerr << "host_bench: " << what << "\n";
  std::exit(1);
}

// Writes each line with one system call to /dev/null, as the host writes to its pipe.
class NullBuffer final : public std::streambuf {
 public:
  NullBuffer() : fd_(::open("/dev/null", O_WRONLY | O_CLOEXEC)) {}
  ~NullBuffer() override { ::close(fd_); }

 protected:
  // The buffer sets no put area, so each character put singly arrives here and costs a write of
  // one byte. Which byte is written does not matter, as /dev/null discards it.
  int_type overflow(int_type c) override { return xsputn(nullptr, 1) == 1 ? traits_type::not_eof(c) : c; }
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    static const char blank[1] = {'\n'};
    return ::write(fd_, data != nullptr ? data : blank, static_cast<std::size_t>(size));
  }

 private:
  int fd_;
};

fs::path MakeSettings() {
  const auto folder = bench::HostSettings("host-bench", Password);
  if (!folder) Fail("no se pudo escribir el archivo de usuarios");
  return *folder;
}

// Turns script text into the steps that HeadlessRun::Do takes, one by one. The scripts are fixed
// in this program, so a parse error ends the run.
std::vector<host::script::Step> Steps(const std::string& text) {
  auto parsed = host::script::Parse(text);
  if (std::holds_alternative<host::script::Error>(parsed)) Fail("guion mal escrito: " + text);
  return std::get<std::vector<host::script::Step>>(parsed);
}

// Both lists grow together, once per counted round, so equal indexes belong to the same round.
struct Pair {
  std::vector<double> measured;
  std::vector<double> baseline;
};

// The scripted launch and the runtime's own launch, alternating, in one headless run.
Pair Launches(const fs::path& folder, int rounds) {
  host::Options options;
  options.settings = folder / "suite.ini";
  options.user = "BANCO";
  host::Session session(options);
  std::string password = Password;
  if (auto refused = session.Login("BANCO", password)) Fail(*refused);

  std::mutex mutex;
  std::condition_variable arrived;
  std::optional<Clock::time_point> optionShown;
  rt::WindowId menu = 0;
  rt::FieldNo list = 0;
  long row = 0;
  host::HeadlessOptions run;
  // Observes each snapshot of the headless run and shares what it finds with the measuring loop
  // through `mutex`. It notes the option window's arrival for the baseline and the menu's ids and
  // row for Input::Choose.
  run.shown = [&](const rt::WindowSnapshot& shot) {
    // Taken before the lock, so waiting for the mutex does not lengthen the measured time.
    const auto now = Clock::now();
    std::lock_guard lock(mutex);
    // Only the first snapshot since the last reset counts; later redraws of the same window leave
    // the time alone.
    if (shot.caption == "DUNF:SLCHEPA" && !optionShown) {
      optionShown = now;
      arrived.notify_all();
    }
    if (shot.name == "Tulva001") {
      menu = shot.id;
      if (const auto* control = shot.Control("?List1")) {
        list = control->layout.no;
        for (std::size_t i = 0; i < control->rows.size(); ++i) {
          // Rows count from 1 for Input::Choose, so index 10 becomes row 11; 0 is left to mean
          // that the row has not been seen.
          if (control->rows[i].text == "Planes de Accion") row = static_cast<long>(i + 1);
        }
      }
    }
  };
  NullBuffer sink;
  std::ostream out(&sink);
  host::HeadlessRun headless(session, run, out);
  // Parsed before the loop, so that parsing is not part of the timed launch.
  const auto choose = Steps("elegir ?List1 \"Planes de Accion\"\n");
  // Closes the option window and returns to the menu. It follows both launches of a round, so each
  // starts from the menu.
  const auto back = Steps("ventana \"DUNF:SLCHEPA\"\npulsar ?Cerrar\nventana Tulva001\n");
  const auto step = [&](const std::vector<host::script::Step>& steps) {
    for (const auto& s : steps) {
      // Do returns a value only when the run has ended, which no step here expects.
      if (auto code = headless.Do(s)) Fail("la ejecucion sin pantalla se corto con el codigo " + std::to_string(*code));
    }
  };
  if (headless.Begin()) Fail("no se pudo cargar el modulo");
  step(Steps("ventana Tulva001\n"));
  Pair pair;
  // Rounds -3, -2 and -1 run in full but are not recorded, so `rounds` = 31 leaves 31 samples on
  // each side.
  for (int round = -3; round < rounds; ++round) {  // three rounds of warming up
    {
      std::lock_guard lock(mutex);
      optionShown.reset();
    }
    const auto t0 = Clock::now();
    step(choose);
    const auto t1 = Clock::now();
    step(back);
    rt::WindowId window = 0;
    rt::FieldNo field = 0;
    long number = 0;
    {
      std::lock_guard lock(mutex);
      // The scripted launch above has already set this. Without the reset the wait below would end
      // at once with that older time, which lies before t2.
      optionShown.reset();
      // Copied under the lock because the observer writes these; the clock starts only after the
      // lock is released.
      window = menu;
      field = list;
      number = row;
    }
    if (number == 0) Fail("el menu no muestra \"Planes de Accion\"");
    const auto t2 = Clock::now();
    rt::Input::Choose(window, field, number);
    Clock::time_point shown;
    {
      std::unique_lock lock(mutex);
      // The predicate also covers a snapshot that arrives before the wait begins, when the
      // notification has already passed.
      if (!arrived.wait_for(lock, std::chrono::seconds(10), [&] { return optionShown.has_value(); })) {
        Fail("la ventana de DUNF:SLCHEPA no llego en 10 s");
      }
      shown = *optionShown;
    }
    step(back);
    if (round < 0) continue;
    pair.measured.push_back(Micro(t1 - t0));
    pair.baseline.push_back(Micro(shown - t2));
  }
  headless.End();
  return pair;
}

// Spawns `program` and returns the time until `ready` says so of what it has written to its
// standard output (or, with no `ready`, until it has exited).
double Spawn(const std::vector<std::string>& arguments, bool untilWindowLine) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.push_back(std::string("TULVA_PASSWORD=") + Password);
  // The pointers are taken only once `env` is complete, since a later push_back could move the
  // strings. The same holds for `args` below, and both arrays must end in a null pointer.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = arguments;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; the copy that adddup2 makes
  // as descriptor 1 stays open. The parent closes its write end after the spawn, or the read loop
  // would never see the end of the output.
  if (::pipe2(out, O_CLOEXEC) != 0) Fail("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto t0 = Clock::now();
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) Fail("no arranca " + args[0]);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::optional<Clock::time_point> ready;
  std::string text;
  char buffer[65536];
  // Reads on to the end of the output even after the window line, so the child can finish writing
  // and exit normally.
  for (;;) {
    const auto n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Searches all the text so far, because one read may end in the middle of the marker.
    if (untilWindowLine && !ready && text.find("\"tipo\":\"ventana\"") != std::string::npos) ready = Clock::now();
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Taken after waitpid, so the loader's time includes its exit.
  const auto ended = Clock::now();
  if (!WIFEXITED(status)) Fail(args[0] + " no termino bien");
  if (untilWindowLine && !ready) Fail(args[0] + " no escribio ninguna ventana");
  return Micro((untilWindowLine ? *ready : ended) - t0);
}

// Each round spawns the host and then the loader, so slow drift of the machine touches both alike.
// Full paths are needed because posix_spawn does not search PATH.
Pair Starts(const fs::path& folder, int rounds) {
  const auto here = host::ExecutableFolder();
  const std::vector<std::string> hostRun{(here / "evaluacion").string(), "--headless", "--script",
                                         (folder / "cerrar.script").string(), "--settings",
                                         (folder / "suite.ini").string(), "--user", "BANCO"};
  const std::vector<std::string> loader{(here / "host_start_baseline").string()};
  Pair pair;
  for (int round = -3; round < rounds; ++round) {
    const double host = Spawn(hostRun, true);
    const double base = Spawn(loader, false);
    if (round < 0) continue;
    pair.measured.push_back(host);
    pair.baseline.push_back(base);
  }
  return pair;
}

// Times are held in microseconds and divided by `scale` for display in `unit`: 1500 with scale
// 1000 prints as "1.50 ms". `goal` is the highest ratio that passes.
struct Row {
  std::string name;
  double measured;
  double baseline;
  double goal;
  const char* unit;
  double scale;
};

std::string Format(double value, const Row& row) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(2) << value / row.scale << " " << row.unit;
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 31;
  std::string table;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--tabla=", 0) == 0) {
      table = arg.substr(8);
    } else if (const int n = std::atoi(arg.c_str()); n > 0) {
      rounds = n;
    } else {
      Fail("uso: host_bench [rondas] [--tabla=ARCHIVO]");
    }
  }
  const auto folder = MakeSettings();
  const auto starts = Starts(folder, rounds);
  const auto launches = Launches(folder, rounds);
  // Only now, since both measurements read their settings from this folder.
  fs::remove_all(folder);

  const std::vector<Row> rows{
      {"Lanzamiento por guion hasta la linea de la ventana de la opcion", Median(launches.measured),
       Median(launches.baseline), 2.0, "us", 1.0},
      {"Arranque sin pantalla hasta la primera linea de ventana", Median(starts.measured), Median(starts.baseline), 1.3,
       "ms", 1000.0},
  };
  std::ostringstream report;
  report << "| figura | medido | base | ratio | objetivo | resultado |\n|---|---|---|---|---|---|\n";
  for (const auto& row : rows) {
    // The unrounded ratio is judged: 2.004 against a goal of 2.0 prints as 2.00 and still reads
    // "no cumple".
    const double ratio = row.measured / row.baseline;
    // The stream keeps its precision from one row to the next, so it is set again for the ratio (2
    // decimals) and the goal (1).
    report << "| " << row.name << " | " << Format(row.measured, row) << " | " << Format(row.baseline, row) << " | "
           << std::fixed << std::setprecision(2) << ratio << " | <= " << std::setprecision(1) << row.goal << " | "
           << (ratio <= row.goal ? "cumple" : "no cumple") << " |\n";
  }
  std::cout << "host_bench, " << rounds << " rondas, medianas:\n" << report.str();
  if (!table.empty()) std::ofstream(table) << report.str();
  return 0;
}
