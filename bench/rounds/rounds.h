// A host's start against a minimal program's, each in a process of its own, in alternating rounds:
// each program prints the nanoseconds to its first picture; the peak memory is its own.
#pragma once

#include <optional>
#include <string>

namespace bench {

struct Medians {
  double hostTime = 0, baseTime = 0, hostMemory = 0, baseMemory = 0;  // ms, MiB
};

// The rounds asked for on the command line (the first argument), 7 without one.
int RoundsOf(int argc, char** argv);

// `rounds` rounds of `<name>_baseline` then `<name>_host`, both beside this program; empty, with
// the failure on the standard error, when a run fails.
std::optional<Medians> CompareRounds(const std::string& name, int rounds);

}  // namespace bench
