// Starting an external program from a command line: never through a shell, never waited for, its
// exit always collected.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "runtime/hooks.h"

namespace rt {

// Splits a command line into program and arguments: blanks and tabs separate, double quotes group
// (the quotes themselves are dropped), and \" is a literal quote.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Where programs are looked up before PATH: the suite's program folder (a setting).
void SetProgramFolder(std::string folder);
std::string ProgramFolder();

// Finds a program by the name on a command line: a name with a slash is taken as a path (relative
// ones against the program folder); a bare name is looked up in the program folder, then on PATH,
// never in the current directory. Empty when not found.
std::string FindProgram(std::string_view name);

struct ProgramStart {
  bool started = false;
  pid_t pid = 0;
  // errno when not started, saying what failed: ENOENT no such program, EISDIR a folder, EACCES
  // not runnable (no run bit, or a folder on the way that may not be searched), ENOEXEC a file the
  // system cannot run (no known format, or a "#!" interpreter that does not exist), EINVAL a NUL
  // in the command line, or whatever else the start reported.
  int error = 0;
};

// Starts the program without waiting for it; its exit is collected in the background. The program
// gets descriptors 0, 1 and 2 of this process and no other.
ProgramStart RunProgram(std::string_view commandLine);

// What a start's error means, in a sentence for a report ("el programa es una carpeta").
std::string ProgramStartFault(int error);

// Who hears of every program started (a host that traces its run): the program found and its
// arguments after the program's own name, secrets already masked (every argument, when a secret
// runs across two of them); every subscriber, in the order they subscribed. An observer that
// throws is reported and the others still hear.
using ProgramObserver = std::function<void(const std::string& program, const std::vector<std::string>& arguments)>;
[[nodiscard]] Subscription SubscribePrograms(ProgramObserver observer);

}  // namespace rt
