/*
 * Runs a program in the foreground of a pseudo-terminal by forking twice: a session leader in the
 * shell's place, and under it the program in a process group of its own. The program's pid comes
 * back through a pipe, and its exit code through the leader's own exit. Shows, Drain and Wait all
 * append what they read to one buffer, so offsets into it stay valid. Wait reaps the leader and
 * marks the job ended, and the destructor then has nothing to kill.
 */
#include "testsupport/job_terminal.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace testsupport {

JobAtTerminal::JobAtTerminal(std::vector<std::string> arguments, std::vector<std::string> environment,
                             JobOptions options) {
  // O_NOCTTY keeps the terminal from becoming the test process's own controlling terminal, and
  // O_CLOEXEC keeps the master out of the program.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(master_, 0);
  EXPECT_EQ(::grantpt(master_), 0);
  EXPECT_EQ(::unlockpt(master_), 0);
  const std::string slave = ::ptsname(master_);
  winsize size{24, 80, 0, 0};
  ::ioctl(master_, TIOCSWINSZ, &size);
  // The pointer arrays are built before the fork, so the children need not allocate: after a fork
  // in a process with several threads, another thread may have held the allocator's lock.
  std::vector<char*> argv;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string log = options.log ? options.log->string() : std::string();
  int told[2];
  EXPECT_EQ(::pipe2(told, O_CLOEXEC), 0);
  leader_ = ::fork();
  if (leader_ == 0) {
    // The session's leader, as the shell: it waits for the program and exits with its code.
    ::setsid();
    // A session leader without a controlling terminal gets one on Linux by opening it without
    // O_NOCTTY; tcsetpgrp below needs that.
    const int tty = ::open(slave.c_str(), O_RDWR);
    if (tty < 0) ::_exit(120);
    // Both sides call setpgid, so the group exists whichever runs first. The program's side
    // ignores SIGTTOU while it takes the foreground, since a background group is stopped for that
    // call, and restores the default before the exec.
    const pid_t program = ::fork();
    if (program == 0) {
      ::setpgid(0, 0);
      ::signal(SIGTTOU, SIG_IGN);
      ::tcsetpgrp(tty, ::getpid());
      ::signal(SIGTTOU, SIG_DFL);
      ::dup2(tty, 0);
      // Opened before the change of user, so the log may lie where just the test's user can write.
      const int out = log.empty() ? tty : ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, 1);
      ::dup2(out, 2);
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      // The user goes last: once setuid has given up root, setgroups and setgid would be refused.
      if (options.as && (::setgroups(0, nullptr) != 0 || ::setgid(*options.as) != 0 || ::setuid(*options.as) != 0)) {
        ::_exit(122);
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(121);
    }
    ::setpgid(program, program);
    [[maybe_unused]] const auto sent = ::write(told[1], &program, sizeof program);
    // Without WUNTRACED a stopped program does not end this wait, so the leader stays. A program
    // ended by signal 15 gives 128 + 15 = 143.
    int status = 0;
    while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  ::close(told[1]);
  EXPECT_EQ(::read(told[0], &program_, sizeof program_), static_cast<ssize_t>(sizeof program_));
  ::close(told[0]);
}

JobAtTerminal::~JobAtTerminal() {
  if (leader_ > 0 && !ended_) {
    ::kill(program_, SIGKILL);
    ::waitpid(leader_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

::testing::AssertionResult JobAtTerminal::Shows(const std::string& text, std::size_t from, std::chrono::seconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  // The search restarts at `from` after each block, so a text split between two reads is still
  // found.
  while (output_.find(text, from) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{master_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1) {
      return ::testing::AssertionFailure() << "the terminal did not show \"" << text << "\" within " << bound.count()
                                           << " s: " << ::testing::PrintToString(output_.substr(std::min(from, output_.size())));
    }
    char block[4096];
    const auto got = ::read(master_, block, sizeof block);
    // On Linux, reading a master whose other side nobody holds open fails with EIO, so an error
    // counts as the end too.
    if (got <= 0) return ::testing::AssertionFailure() << "the terminal closed before \"" << text << "\"";
    output_.append(block, static_cast<std::size_t>(got));
  }
  return ::testing::AssertionSuccess();
}

void JobAtTerminal::Type(const std::string& text) {
  EXPECT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

termios JobAtTerminal::Modes() const {
  termios now{};
  EXPECT_EQ(::tcgetattr(master_, &now), 0);
  return now;
}

bool JobAtTerminal::Stopped() const {
  std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
  const std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The name in parentheses may itself hold spaces or a ')', so the last one is sought: in "12 (a)
  // b) T 1" the state is two characters after it.
  const auto close = all.rfind(')');
  return close != std::string::npos && close + 2 < all.size() && all[close + 2] == 'T';
}

void JobAtTerminal::Drain() {
  pollfd ready{master_, POLLIN, 0};
  char block[4096];
  while (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0) {
    const auto got = ::read(master_, block, sizeof block);
    if (got <= 0) return;
    output_.append(block, static_cast<std::size_t>(got));
  }
}

int JobAtTerminal::Wait(std::chrono::seconds bound) {
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  // The poll's 100 ms slices let the leader's end and the deadline be noticed when the terminal is
  // silent. Output still unread when the leader ends is left for Drain.
  while (::waitpid(leader_, &status, WNOHANG) == 0) {
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, 100) == 1) {
      char block[4096];
      const auto got = ::read(master_, block, sizeof block);
      if (got > 0) output_.append(block, static_cast<std::size_t>(got));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the program did not end within " << bound.count() << " s";
      return -1;
    }
  }
  ended_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
