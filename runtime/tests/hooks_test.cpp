// Hooks that add up: subscribers in subscription order, tokens that leave alone and wait for calls
// under way.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/program.h"
#include "runtime/threads.h"

namespace {

using namespace std::chrono_literals;

// What the subscribers heard, in order, as "who:thread:text".
struct Heard {
  // Reports can come from several threads at once, so lines is read and written only under this
  // mutex.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> lines;
  // The reporter keeps a pointer to this object and its own copy of who. The Heard must therefore
  // outlive the subscription, which is why the tests declare it before their tokens.
  rt::FaultReporter As(std::string who) {
    return [this, who](rt::ThreadNumber thread, std::string_view what) {
      {
        std::lock_guard lock(mutex);
        lines.push_back(who + ":" + std::to_string(thread) + ":" + std::string(what));
      }
      changed.notify_all();
    };
  }
  // Emptying the log lets each check see just the reports made since the previous Take.
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex);
    return std::exchange(lines, {});
  }
};

TEST(Hooks, FaultReportersHearInSubscriptionOrderAndLeaveOneByOne) {
  Heard heard;
  auto a = rt::SubscribeFaults(heard.As("A"));
  auto b = rt::SubscribeFaults(heard.As("B"));
  auto c = rt::SubscribeFaults(heard.As("C"));
  rt::ReportFault(7, "uno");
  EXPECT_EQ(heard.Take(), (std::vector<std::string>{"A:7:uno", "B:7:uno", "C:7:uno"}));

  b.Release();
  rt::ReportFault(8, "dos");
  EXPECT_EQ(heard.Take(), (std::vector<std::string>{"A:8:dos", "C:8:dos"}));

  // A moved token still holds its subscription; the one moved from holds nothing.
  rt::Subscription moved = std::move(a);
  EXPECT_FALSE(a.Active());
  EXPECT_TRUE(moved.Active());
  // Releasing the moved-from token must not end A's subscription, which now belongs to moved; A
  // still hears fault 9 below.
  a.Release();
  // D goes to the end of the order and does not fill the place B left.
  auto d = rt::SubscribeFaults(heard.As("D"));
  rt::ReportFault(9, "tres");
  EXPECT_EQ(heard.Take(), (std::vector<std::string>{"A:9:tres", "C:9:tres", "D:9:tres"}));

  // Assigning over a token ends what it held.
  moved = rt::SubscribeFaults(heard.As("E"));
  { const rt::Subscription gone = std::move(c); }
  // A ended when moved was assigned over and C when gone left its block, so D and E remain, in the
  // order they subscribed.
  rt::ReportFault(10, "cuatro");
  EXPECT_EQ(heard.Take(), (std::vector<std::string>{"D:10:cuatro", "E:10:cuatro"}));
}

TEST(Hooks, AnEmptyHookSubscribesNothing) {
  const auto none = rt::SubscribeFaults(nullptr);
  EXPECT_FALSE(none.Active());
  ::testing::internal::CaptureStderr();
  // With no reporter subscribed, the fault is written to standard error instead.
  rt::ReportFault(11, "nadie escucha");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "fallo en el hilo 11: nadie escucha\n");
}

TEST(Hooks, AThrowingReporterLeavesTheOthersTheirTurnAndTheFaultGoesToTheLine) {
  Heard heard;
  auto first = rt::SubscribeFaults(heard.As("A"));
  // The thrower sits between two listeners, so C hearing the fault shows that the round goes on
  // past the exception.
  auto thrower = rt::SubscribeFaults([](rt::ThreadNumber, std::string_view) { throw std::runtime_error("lleno"); });
  auto last = rt::SubscribeFaults(heard.As("C"));
  ::testing::internal::CaptureStderr();
  rt::ReportFault(12, "roto");
  // Two lines come out, both under thread 12: the fault itself, though A and C heard it, and then
  // the notice that a reporter failed.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "fallo en el hilo 12: roto\nfallo en el hilo 12: el notificador de fallos fallo al recibir el fallo anterior\n");
  EXPECT_EQ(heard.Take(), (std::vector<std::string>{"A:12:roto", "C:12:roto"}));
}

TEST(Hooks, ReleasingWaitsForACallUnderWayOnAnotherThread) {
  std::mutex mutex;
  std::condition_variable changed;
  bool inside = false, letGo = false, released = false;
  int later = 0;  // calls after the first, which does not block
  // Only the report numbered 1001 blocks. Any other number is counted and returns at once, so the
  // probes below cannot get stuck in the hook.
  auto blocking = rt::SubscribeFaults([&](rt::ThreadNumber thread, std::string_view) {
    std::unique_lock lock(mutex);
    if (thread != 1001) {
      ++later;
      return;
    }
    inside = true;
    changed.notify_all();
    // Waiting gives up the mutex, so the test and the probes can take it while this call stays
    // under way.
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return letGo; })) << "the test never let the call go";
  });
  Heard quiet;  // keeps the calls below off the standard error line
  auto listening = rt::SubscribeFaults(quiet.As("Q"));

  std::thread call([] { rt::ReportFault(1001, "largo"); });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return inside; })) << "the call never began";
  }
  // Release is expected to block until the long call returns, so it runs on a thread of its own;
  // released is set only after it has come back.
  std::thread release([&] {
    blocking.Release();
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  });
  // Once a report no longer reaches the hook, the release has begun; it still waits for the call.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  bool begun = false;
  while (!begun && std::chrono::steady_clock::now() < deadline) {
    int before = 0;
    {
      std::lock_guard lock(mutex);
      before = later;
    }
    // The mutex must be free here, because the hook locks it on this same thread.
    rt::ReportFault(2002, "sonda");
    std::lock_guard lock(mutex);
    // A count that did not move means the probe missed the hook. With before at 3, a hook still
    // subscribed makes later 4 and the loop goes on; once it is out, later stays 3.
    begun = later == before;
  }
  {
    std::unique_lock lock(mutex);
    // These checks do not stop the test, so a failure still lets the call go and reaches the
    // joins.
    EXPECT_TRUE(begun) << "the release never took the hook out";
    EXPECT_FALSE(released) << "the release returned while a call was under way";
    letGo = true;
    changed.notify_all();
    EXPECT_TRUE(changed.wait_for(lock, 10s, [&] { return released; })) << "the release never returned";
  }
  call.join();
  release.join();
}

TEST(Hooks, AHookMayReleaseItselfFromInsideItsOwnCall) {
  // Declared ahead of the hook, which captures it by reference, and filled by the assignment below
  // before any fault is reported.
  rt::Subscription self;
  int calls = 0;
  Heard quiet;
  auto listening = rt::SubscribeFaults(quiet.As("Q"));
  self = rt::SubscribeFaults([&](rt::ThreadNumber, std::string_view) {
    ++calls;
    // Waiting here for calls under way would mean waiting for this very call, so a release from
    // inside must return without that.
    self.Release();
  });
  rt::ReportFault(13, "una vez");
  rt::ReportFault(14, "otra");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(quiet.Take(), (std::vector<std::string>{"Q:13:una vez", "Q:14:otra"}));
}

TEST(Hooks, ThreadObserversAddUpInSubscriptionOrder) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> seen;
  // Each observer has its own copy of who but shares the mutex, the condition and the list by
  // reference, so both must be released before those locals go.
  const auto as = [&](std::string who) {
    return [&, who](const rt::ThreadEvent& event) {
      if (event.name != "Sonda") return;  // a thread of another test
      std::lock_guard lock(mutex);
      seen.push_back(who + (event.started ? ":empieza:" : ":termina:") + event.name);
      changed.notify_all();
    };
  };
  auto first = rt::SubscribeThreads(as("A"));
  auto second = rt::SubscribeThreads(as("B"));
  const auto thread = rt::Start([] {}, 0, "Sonda");
  ASSERT_TRUE(rt::WaitForEnd(thread, 10s)) << "the thread did not end";
  {
    std::unique_lock lock(mutex);
    // Two observers times two events make four entries. The test waits for them by count and does
    // not take the thread's end as proof that they were heard.
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return seen.size() >= 4; })) << "the observers did not hear both events";
  }
  // Both releases come before the lock is taken: a release waits for calls under way, and such a
  // call may itself be waiting for this mutex.
  first.Release();
  second.Release();
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen, (std::vector<std::string>{"A:empieza:Sonda", "B:empieza:Sonda", "A:termina:Sonda", "B:termina:Sonda"}));
}

}  // namespace
