// Compares the terminal host, from an accepted login to the menu's tree on the terminal, with a
// minimal ncurses program that draws a 36-line list: time to the first picture and peak memory,
// each program in a process of its own, in alternating rounds. Prints the ratios.
//   terminal_bench [rounds]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
  double milliseconds = 0;
  double mebibytes = 0;
};

// Runs one program to its end with its standard output on a pipe and turns the number it prints,
// in nanoseconds, into milliseconds: "2500000" gives 2.5. The sample counts only when the result
// is true.
bool Run(const std::filesystem::path& program, Sample& sample) {
  int out[2];
  if (pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  const int started = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end: while it stays open, the read loop below would never
  // see the end of the output.
  close(out[1]);
  if (started != 0) {
    close(out[0]);
    return false;
  }
  std::string text;
  char buffer[128];
  // Reading to the end before waiting keeps a child that fills the pipe from blocking forever
  // against a parent that waits for it.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this child alone, so one program's peak does not carry over into
  // the other's sample. Linux gives ru_maxrss in KiB, hence the division by 1024.
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  sample.milliseconds = std::strtod(text.c_str(), nullptr) / 1e6;
  sample.mebibytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  // Output without a number parses as 0 and fails here, which also keeps the ratios in main from
  // dividing by a zero time.
  return sample.milliseconds > 0;
}

// Takes its own copy to sort. An even count gives the upper of the two middle values (1, 2, 3, 4
// gives 3); an empty list has no valid index, and main runs at least one round.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const auto here = std::filesystem::canonical("/proc/self/exe").parent_path();
  std::vector<double> hostTime, baseTime, hostMemory, baseMemory;
  for (int round = 0; round < rounds; ++round) {
    Sample host, base;
    if (!Run(here / "terminal_bench_baseline", base)) {
      std::fprintf(stderr, "terminal_bench: el programa de referencia fallo\n");
      return 1;
    }
    if (!Run(here / "terminal_bench_host", host)) {
      std::fprintf(stderr, "terminal_bench: el anfitrion fallo\n");
      return 1;
    }
    hostTime.push_back(host.milliseconds);
    baseTime.push_back(base.milliseconds);
    hostMemory.push_back(host.mebibytes);
    baseMemory.push_back(base.mebibytes);
  }
  const double ht = Median(hostTime), bt = Median(baseTime), hm = Median(hostMemory), bm = Median(baseMemory);
  std::printf("Terminal de 80x40 (xterm-256color); %d rondas, medianas\n", rounds);
  std::printf("Del acceso aceptado al arbol del menu en el terminal: %.1f ms; programa ncurses minimo con una lista de "
              "36 lineas: %.1f ms; razon %.2f (objetivo <= 1.2)\n", ht, bt, ht / bt);
  std::printf("Memoria maxima: %.1f MiB frente a %.1f MiB; razon %.2f (sin objetivo)\n", hm, bm, hm / bm);
  return 0;
}
