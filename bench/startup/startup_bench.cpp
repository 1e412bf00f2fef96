// startup_bench: whole processes, from exec to the first screen that shows the menu's tree, each
// against its baselines in the same run, the programs of a figure alternating in every round:
//   - terminal: `evaluacion --terminal` on a pseudo-terminal of its own (80 x 40, xterm-256color)
//     until the tree's first row reaches the terminal, against a minimal ncurses program that
//     draws the same screen and a floor program that also loads the suite's libraries and the
//     module (startup_curses_baseline, startup_floor);
//   - headless: `evaluacion --headless` until its first window line, against a program that loads
//     the suite's libraries and the module and exits (host_start_baseline);
//   - desktop, offscreen and under an Xvfb of its own: `evaluacion` in desktop mode until the
//     menu's window has drawn its first picture, against a plain Qt tree view of 36 rows
//     (startup_qt_tree); both carry the same preloaded watch (libstartup_desktop_watch.so) that
//     says so on standard output, and are then ended with SIGTERM. Only where the desktop is built.
// Each figure: wall time (min, median, max), peak memory (median of the rounds) and instructions
// of all threads counted by callgrind (median of three runs, from exec to the process's end: the
// terminal programs are ended with SIGTERM once the tree shows). Not a test.
// --perfiles=CARPETA keeps callgrind's files there (callgrind_annotate reads them).
//   startup_bench [rondas] [--tabla=ARCHIVO] [--sin-callgrind] [--perfiles=CARPETA]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host_settings.h"
#include "paths.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr const char* Password = "banco-clave-de-prueba";
constexpr auto Bound = std::chrono::seconds(120);  // a run under callgrind is slow

[[noreturn]] void Fail(const std::string& what) {
  std::cerr << "startup_bench: " << what << "\n";
  std::exit(1);
}

fs::path MakeSettings() {
  const auto folder = bench::HostSettings("startup-bench", Password);
  if (!folder) Fail("no se pudo escribir el archivo de usuarios");
  return *folder;
}

struct Program {
  std::string name;
  std::vector<std::string> argv;
  bool onTerminal;     // on a pseudo-terminal, ready when `marker` reaches it, then ended
  std::string marker;  // what shows it is ready; empty: when it exits
  std::vector<std::string> env{};  // beside the benchmark's own environment
  bool endAtMarker = false;        // ended with SIGTERM once ready, as the terminal's programs
};

// Variables that would choose a screen, or preload something, for the programs measured: each
// program gets its own.
bool Chooses(std::string_view variable) {
  for (const std::string_view name : {"TERM=", "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "LD_PRELOAD="}) {
    if (variable.rfind(name, 0) == 0) return true;
  }
  return false;
}

// An X server of the benchmark's own, on a display it picks itself.
struct XServer {
  pid_t pid = -1;
  std::string display;
  ~XServer() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

std::unique_ptr<XServer> StartXvfb() {
  if (!fs::exists("/usr/bin/Xvfb")) return nullptr;
  int pipe[2];
  if (::pipe(pipe) != 0) Fail("pipe");
  auto server = std::make_unique<XServer>();
  server->pid = ::fork();
  if (server->pid == 0) {
    ::close(pipe[0]);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    const std::string fd = std::to_string(pipe[1]);
    ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe[1]);
  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (number.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd watch{pipe[0], POLLIN, 0};
    if (left <= 0 || ::poll(&watch, 1, static_cast<int>(left)) <= 0) Fail("Xvfb no dio su pantalla en 20 s");
    char buffer[32];
    const auto n = ::read(pipe[0], buffer, sizeof buffer);
    if (n <= 0) Fail("Xvfb termino sin dar su pantalla");
    number.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe[0]);
  server->display = ":" + number.substr(0, number.find('\n'));
  return server;
}

struct Outcome {
  double ms = 0;         // exec to ready
  long peakKiB = 0;      // the largest resident set of the process
  long long instructions = 0;
};

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Runs one program to its end; under callgrind when `counted` names the file it writes, which is
// removed unless `keep`.
Outcome Run(const Program& program, const std::optional<fs::path>& counted, bool keep = false) {
  std::vector<std::string> args;
  if (counted) args = {"/usr/bin/valgrind", "--tool=callgrind", "-q", "--callgrind-out-file=" + counted->string()};
  args.insert(args.end(), program.argv.begin(), program.argv.end());
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!Chooses(*e)) env.emplace_back(*e);
  }
  env.push_back(std::string("TULVA_PASSWORD=") + Password);
  env.push_back("TERM=xterm-256color");
  env.insert(env.end(), program.env.begin(), program.env.end());
  auto argv = Pointers(args);
  auto envp = Pointers(env);

  int out = -1;
  pid_t pid = -1;
  const auto t0 = Clock::now();
  if (program.onTerminal) {
    winsize size{};
    size.ws_row = 40;
    size.ws_col = 80;
    pid = ::forkpty(&out, nullptr, nullptr, &size);
    if (pid == 0) {
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
  } else {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) Fail("pipe");
    pid = ::fork();
    if (pid == 0) {
      ::dup2(pipe[1], 1);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(pipe[1]);
    out = pipe[0];
  }
  if (pid < 0) Fail("no arranca " + program.argv[0]);

  std::optional<Clock::time_point> ready;
  std::string text;
  char buffer[65536];
  const auto deadline = Clock::now() + Bound;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      ::kill(pid, SIGKILL);
      Fail(program.name + ": no llego a la pantalla en el limite");
    }
    pollfd watch{out, POLLIN, 0};
    if (::poll(&watch, 1, static_cast<int>(left)) <= 0) continue;
    const auto n = ::read(out, buffer, sizeof buffer);
    if (n <= 0) break;  // the end of the pipe, or EIO once the terminal's program has gone
    text.append(buffer, static_cast<std::size_t>(n));
    if (!ready && !program.marker.empty() && text.find(program.marker) != std::string::npos) {
      ready = Clock::now();
      if (program.onTerminal || program.endAtMarker) ::kill(pid, SIGTERM);
    }
  }
  ::close(out);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const auto ended = Clock::now();
  if (!program.marker.empty() && !ready) Fail(program.name + ": no mostro \"" + program.marker + "\"");
  if (!program.onTerminal && !program.endAtMarker && !WIFEXITED(status)) Fail(program.name + " no termino bien");

  Outcome outcome;
  outcome.ms = std::chrono::duration<double, std::milli>((ready ? *ready : ended) - t0).count();
  outcome.peakKiB = usage.ru_maxrss;
  if (counted) {
    std::ifstream in(*counted);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("summary: ", 0) == 0 || line.rfind("totals: ", 0) == 0) outcome.instructions = std::stoll(line.substr(line.find(' ') + 1));
    }
    if (!keep) fs::remove(*counted);
    if (outcome.instructions == 0) Fail(program.name + ": callgrind no conto nada");
  }
  return outcome;
}

template <class T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Figures {
  std::vector<double> ms;
  std::vector<long> peakKiB;
  std::vector<long long> instructions;
};

std::string Fixed(double value, int digits) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(digits) << value;
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 21;
  bool callgrind = true;
  std::string table;
  std::optional<fs::path> profiles;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--tabla=", 0) == 0) {
      table = arg.substr(8);
    } else if (arg.rfind("--perfiles=", 0) == 0) {
      profiles = fs::absolute(arg.substr(11));
      fs::create_directories(*profiles);
    } else if (arg == "--sin-callgrind") {
      callgrind = false;
    } else if (const int n = std::atoi(arg.c_str()); n > 0) {
      rounds = n;
    } else {
      Fail("uso: startup_bench [rondas] [--tabla=ARCHIVO] [--sin-callgrind] [--perfiles=CARPETA]");
    }
  }
  const auto folder = MakeSettings();
  const auto here = host::ExecutableFolder();
  const std::string host = (here / "evaluacion").string();
  const std::vector<std::string> login{"--settings", (folder / "suite.ini").string(), "--user", "BANCO"};
  auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), login.begin(), login.end());
    return head;
  };
  // The tree's first row: what the terminal shows once the tree is drawn.
  const std::string firstRow = "Administracion";
  std::vector<std::vector<Program>> groups{
      {{"terminal: evaluacion --terminal", with({host, "--terminal"}), true, firstRow},
       {"terminal: programa suelo (bibliotecas + ncurses)", {(here / "startup_floor").string()}, true, firstRow},
       {"terminal: ncurses minimo", {(here / "startup_curses_baseline").string()}, true, firstRow}},
      {{"sin pantalla: evaluacion --headless", with({host, "--headless", "--script", (folder / "cerrar.script").string()}),
        false, "\"tipo\":\"ventana\""},
       {"sin pantalla: cargador de las bibliotecas", {(here / "host_start_baseline").string()}, false, ""}},
  };

  // The desktop, where it is built: offscreen, and under an X server of its own when there is one.
  const auto watch = here / "libstartup_desktop_watch.so";
  std::unique_ptr<XServer> x;
  if (fs::exists(watch) && fs::exists(here / "libevaluacion-escritorio.so") && fs::exists(here / "startup_qt_tree")) {
    const std::string preload = "LD_PRELOAD=" + watch.string();
    const std::string plain = (here / "startup_qt_tree").string();
    auto desktop = [&](const std::string& where, const std::string& screen) {
      return std::vector<Program>{
          {"escritorio " + where + ": evaluacion", with({host}), false, "mostrado", {preload, screen}, true},
          {"escritorio " + where + ": arbol de Qt de 36 filas", {plain}, false, "mostrado", {preload, screen}, true}};
    };
    groups.push_back(desktop("offscreen", "QT_QPA_PLATFORM=offscreen"));
    x = StartXvfb();
    if (x) groups.push_back(desktop("Xvfb", "DISPLAY=" + x->display));
  }

  std::vector<std::vector<Figures>> figures;
  for (const auto& group : groups) figures.emplace_back(group.size());
  for (int round = -2; round < rounds; ++round) {  // two rounds of warming up
    for (std::size_t g = 0; g < groups.size(); ++g) {
      for (std::size_t p = 0; p < groups[g].size(); ++p) {
        const auto outcome = Run(groups[g][p], std::nullopt);
        if (round < 0) continue;
        figures[g][p].ms.push_back(outcome.ms);
        figures[g][p].peakKiB.push_back(outcome.peakKiB);
      }
    }
  }
  if (callgrind) {
    for (int run = 0; run < 3; ++run) {
      for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::size_t p = 0; p < groups[g].size(); ++p) {
          const auto name = "callgrind." + std::to_string(g) + "." + std::to_string(p) + "." + std::to_string(run);
          const auto file = (profiles ? *profiles : folder) / name;
          figures[g][p].instructions.push_back(Run(groups[g][p], file, profiles.has_value()).instructions);
        }
      }
    }
  }
  fs::remove_all(folder);

  std::ostringstream report;
  report << "| programa | instrucciones | ratio | tiempo min / mediana / max | ratio (mediana) | memoria maxima | ratio |\n"
         << "|---|---|---|---|---|---|---|\n";
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const auto& first = figures[g][0];
    for (std::size_t p = 0; p < groups[g].size(); ++p) {
      const auto& f = figures[g][p];
      const double ms = Median(f.ms);
      const double peak = static_cast<double>(Median(f.peakKiB));
      const auto [low, high] = std::minmax_element(f.ms.begin(), f.ms.end());
      std::string instr = "-", instrRatio = "-";
      if (!f.instructions.empty()) {
        const double mine = static_cast<double>(Median(f.instructions));
        instr = Fixed(mine / 1e6, 2) + " M";
        instrRatio = p == 0 ? "" : Fixed(static_cast<double>(Median(first.instructions)) / mine, 2);
      }
      report << "| " << groups[g][p].name << " | " << instr << " | " << instrRatio << " | " << Fixed(*low, 2) << " / "
             << Fixed(ms, 2) << " / " << Fixed(*high, 2) << " ms | "
             << (p == 0 ? std::string() : Fixed(Median(first.ms) / ms, 2)) << " | " << Fixed(peak / 1024, 1)
             << " MiB | " << (p == 0 ? std::string() : Fixed(static_cast<double>(Median(first.peakKiB)) / peak, 2))
             << " |\n";
    }
  }
  std::cout << "startup_bench, " << rounds << " rondas alternadas; ratio: el primero de cada grupo frente a esa fila\n"
            << report.str();
  if (!table.empty()) std::ofstream(table) << report.str();
  return 0;
}
