/*
 * Starts a program with posix_spawn, its standard streams joined to pipes, and gathers both
 * outputs in one poll loop until each reaches its end or the bound passes. The order is fixed: the
 * input is written, `meanwhile` runs, the outputs are read, the program is reaped, and last its
 * error text is searched for sanitizer reports. Failures are recorded as non-fatal, so the caller
 * still gets a result.
 */
#include "testsupport/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>

extern char** environ;

namespace testsupport {

ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      std::vector<std::string> environment, const ProgramInput& with) {
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{program.string()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Every end closes on exec; the copies that the dup2 actions make do not, so the program gets
  // the descriptors meant for it and no stray pipe ends.
  int in[2], out[2], err[2];
  EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  int full = -1;
  if (with.output == ProgramInput::Output::Pipe) {
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  } else if (with.output == ProgramInput::Output::Closed) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else {
    full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    EXPECT_GE(full, 0) << "/dev/full";
    posix_spawn_file_actions_adddup2(&actions, full, 1);
  }
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  int fd3[2] = {-1, -1};
  if (with.onFd3) {
    EXPECT_EQ(::pipe2(fd3, O_CLOEXEC), 0);
    // Written before the program exists to read it, so the text has to fit in the pipe's buffer.
    EXPECT_EQ(::write(fd3[1], with.onFd3->data(), with.onFd3->size()), static_cast<ssize_t>(with.onFd3->size()));
    ::close(fd3[1]);
    posix_spawn_file_actions_adddup2(&actions, fd3[0], 3);
  }
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copies of the child's ends must go: while one write end stays open here, the
  // reads below would not reach the end of the stream.
  if (full >= 0) ::close(full);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ProgramRun run;
  if (spawned != 0) {
    for (const int fd : {in[1], out[0], err[0], fd3[0]}) {
      if (fd >= 0) ::close(fd);
    }
    ADD_FAILURE() << program << " did not start";
    return run;
  }
  if (!with.input.empty()) {
    EXPECT_EQ(::write(in[1], with.input.data(), with.input.size()), static_cast<ssize_t>(with.input.size()));
  }
  if (!with.holdInput) ::close(in[1]);
  if (fd3[0] >= 0) ::close(fd3[0]);
  if (with.meanwhile) with.meanwhile(pid, out[0]);

  const auto deadline = std::chrono::steady_clock::now() + with.bound;
  // poll skips a negative descriptor, so an ended stream is set to -1 and the other goes on. With
  // output closed or sent to /dev/full no writer holds `out`, and its first read gives the end at
  // once.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  for (int open = 2; open > 0;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      ADD_FAILURE() << program << " did not end within " << with.bound.count() << " s";
      // Leaves without reading on to the end, which a child of the killed program could delay by
      // holding the pipe open.
      break;
    }
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A hang-up may come without POLLIN, so any event leads to a read, and a read of 0 closes
      // the stream.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const auto n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Held until the program is reaped, so it does not see the end of its input while it runs.
  if (with.holdInput) ::close(in[1]);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Under a sanitizer, the program's own report fails the test that ran it.
  for (const char* report : {"Sanitizer", "runtime error:"}) {
    EXPECT_EQ(run.err.find(report), std::string::npos) << run.err;
  }
  return run;
}

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  return environment;
}

}  // namespace testsupport
