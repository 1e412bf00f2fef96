// Runs a program as a user would, with what it reads and an environment of the test's choosing,
// and collects its exit and its output within a bound.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ProgramRun {
  int exitCode = -1;  // 128 + the signal for a program ended by one
  std::string out;
  std::string err;
};

struct ProgramInput {
  std::string input;                  // standard input, closed after it
  std::optional<std::string> onFd3;   // text on descriptor 3, when given
  // What the test does while the program runs, before any of its output is read (so that a
  // program with much to write waits on its output).
  std::function<void(pid_t program, int out)> meanwhile;
  // Standard input stays open, with nothing more written, until the program ends: a writer that
  // never closes its end.
  bool holdInput = false;
  // Standard output: a pipe the test reads (`out`), closed before the program starts, or /dev/full.
  enum class Output { Pipe, Closed, Full } output = Output::Pipe;
  std::chrono::seconds bound{90};
};

// Runs `program` with `arguments` and exactly `environment`; a program still running at the
// bound is killed and the test fails, and so does a sanitizer's report on its standard error.
ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      std::vector<std::string> environment, const ProgramInput& with = {});

// This process's environment, one "NAME=value" each.
std::vector<std::string> CurrentEnvironment();

}  // namespace testsupport
