// The wait until the threads are idle, as a request to close meets it: a signal ends the wait for
// a busy thread at once instead of after the whole bound, and never fails a run whose threads are
// idle. Each case runs in a process of its own: the request to close is the process's, once.
#include "closing.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <ostream>
#include <thread>

#include "runtime/threads.h"

namespace {

using namespace std::chrono_literals;
using host::closing::Idle;

enum class Signal { None, Before, During };

struct IdleCase {
  const char* name;
  bool busy;                      // a thread that works without asking for an event
  Signal signal;
  std::chrono::milliseconds bound;
  Idle expected;
};

void BlockTerm() {
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, nullptr);
}

void PrintTo(const IdleCase& c, std::ostream* out) { *out << c.name; }

[[noreturn]] void WaitInAProcessOfItsOwn(const IdleCase& c) {
  host::closing::Install();
  std::promise<void> release;
  auto released = release.get_future().share();
  // The busy thread keeps the signal off itself: under the thread sanitizer a handler runs only
  // when its thread next calls into the C library, which a thread asleep on a futex never does.
  std::promise<void> masked;
  if (c.busy) {
    const auto body = [released, &masked] {
      BlockTerm();
      masked.set_value();
      released.wait_for(1h);
    };
    if (rt::Start(body, 25000, "ocupado") == 0) std::_Exit(90);
    masked.get_future().wait();
  }
  if (c.signal == Signal::Before) ::kill(::getpid(), SIGTERM);
  std::thread sender;
  if (c.signal == Signal::During) {
    // Sent to the process, as a signal from outside comes, but never taken by the sender, which
    // ends at once: the waiting thread takes it.
    sender = std::thread([] {
      BlockTerm();
      ::kill(::getpid(), SIGTERM);
    });
  }
  const Idle idle = host::closing::WaitUntilIdle(c.bound);
  if (sender.joinable()) sender.join();
  std::_Exit(static_cast<int>(idle) + 10);
}

class ClosingIdle : public testing::TestWithParam<IdleCase> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(ClosingIdle, EndsAsTheThreadsAndTheSignalSay) {
#ifdef __SANITIZE_THREAD__
  // The sanitizer holds a signal back while its thread sleeps in a condition wait of the C++
  // library, which it does not see: only a signal that came before the wait is taken in time.
  if (GetParam().signal == Signal::During) GTEST_SKIP() << "the sanitizer delays the signal";
#endif
  // A wait that kept its 20 s bound despite the signal ends timed out, not closing.
  EXPECT_EXIT(WaitInAProcessOfItsOwn(GetParam()), testing::ExitedWithCode(static_cast<int>(GetParam().expected) + 10), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosingIdle,
    testing::Values(IdleCase{"NadaOcupado", false, Signal::None, 1h, Idle::Reached},
                    IdleCase{"OcupadoSinSenal", true, Signal::None, 60ms, Idle::TimedOut},
                    IdleCase{"OcupadoSenalAntes", true, Signal::Before, 20s, Idle::Closing},
                    IdleCase{"OcupadoSenalDurante", true, Signal::During, 20s, Idle::Closing},
                    IdleCase{"SenalConTodoQuieto", false, Signal::Before, 1h, Idle::Reached},
                    IdleCase{"SinPlazo", true, Signal::None, 0ms, Idle::TimedOut}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
