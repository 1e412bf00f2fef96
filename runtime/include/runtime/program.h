// Starting an external program from a command line: never through a shell, never waited for, its
// exit always collected.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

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
  int error = 0;  // errno when not started
};

// Starts the program without waiting for it; its exit is collected in the background.
ProgramStart RunProgram(std::string_view commandLine);

// Who hears of every program started (a host that traces its run): the program found and its
// argument list, secrets already masked.
using ProgramObserver = std::function<void(const std::string& program, const std::vector<std::string>& arguments)>;
void SetProgramObserver(ProgramObserver observer);

}  // namespace rt
