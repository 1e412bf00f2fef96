// A program at a terminal of its own (a pseudo-terminal), in the foreground of a session whose
// leader stays, as a shell with job control runs it: a stop really stops it, and the leader passes
// the program's exit code on.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testsupport {

struct JobOptions {
  std::optional<uid_t> as;                  // run as this user (and its group), without others
  std::optional<std::filesystem::path> log; // the program's output and errors go here, not to the terminal
};

class JobAtTerminal {
 public:
  // `arguments` starts with the program.
  JobAtTerminal(std::vector<std::string> arguments, std::vector<std::string> environment, JobOptions options = {});
  ~JobAtTerminal();
  JobAtTerminal(const JobAtTerminal&) = delete;
  JobAtTerminal& operator=(const JobAtTerminal&) = delete;

  pid_t Program() const { return program_; }
  // Reads what the terminal shows until `text` stands after `from` (an offset into Output()).
  ::testing::AssertionResult Shows(const std::string& text, std::size_t from = 0,
                                   std::chrono::seconds bound = std::chrono::seconds(20));
  const std::string& Output() const { return output_; }
  void Type(const std::string& text);
  // The line discipline's modes, which the program's terminal shares.
  termios Modes() const;
  bool Stopped() const;
  // Reads what the terminal has to show now, without waiting.
  void Drain();
  // The program's exit code once its leader passed it on (-1 when it did not end within `bound`,
  // which fails the test); the terminal is read meanwhile, so the program never waits on it.
  int Wait(std::chrono::seconds bound = std::chrono::seconds(30));

 private:
  int master_ = -1;
  pid_t leader_ = -1;
  pid_t program_ = -1;
  bool ended_ = false;
  std::string output_;
};

}  // namespace testsupport
