/*
 * Compares two programs that sit beside this one by running them in turn as child processes.
 * CompareRounds drives the rounds; Run starts one child, reads its output through a pipe and reaps
 * it for its time and peak memory, and Median condenses each series. One failed run ends the
 * comparison without a result.
 */
#include "rounds.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

extern char** environ;

namespace bench {
namespace {

struct Sample {
  double milliseconds = 0;
  double mebibytes = 0;
};

// Runs `program` to its end; false when it does not start, fails or prints no time.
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
  // The parent's write end must go, or the read loop below would never see the end of the output.
  close(out[1]);
  if (started != 0) {
    close(out[0]);
    return false;
  }
  std::string text;
  char buffer[128];
  // Read before waiting: a child that fills the pipe would otherwise block for ever.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  // Nanoseconds to milliseconds: 2500000 becomes 2.5. Text without a number gives 0, which the
  // return below rejects.
  sample.milliseconds = std::strtod(text.c_str(), nullptr) / 1e6;
  sample.mebibytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return sample.milliseconds > 0;
}

// Needs at least one value. An even count takes the upper middle: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

// Text that is not a number counts as 0 and is raised to 1.
int RoundsOf(int argc, char** argv) { return argc > 1 ? std::max(1, std::atoi(argv[1])) : 7; }

std::optional<Medians> CompareRounds(const std::string& name, int rounds) {
  const auto here = std::filesystem::canonical("/proc/self/exe").parent_path();
  std::vector<double> hostTime, baseTime, hostMemory, baseMemory;
  for (int round = 0; round < rounds; ++round) {
    Sample host, base;
    if (!Run(here / (name + "_baseline"), base)) {
      std::fprintf(stderr, "%s: el programa de referencia fallo\n", name.c_str());
      return std::nullopt;
    }
    if (!Run(here / (name + "_host"), host)) {
      std::fprintf(stderr, "%s: el anfitrion fallo\n", name.c_str());
      return std::nullopt;
    }
    hostTime.push_back(host.milliseconds);
    baseTime.push_back(base.milliseconds);
    hostMemory.push_back(host.mebibytes);
    baseMemory.push_back(base.mebibytes);
  }
  return Medians{Median(hostTime), Median(baseTime), Median(hostMemory), Median(baseMemory)};
}

}  // namespace bench
