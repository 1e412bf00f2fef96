/*
 * Checks how threads started through the runtime are numbered, waited for, given their parameters
 * and captions, and reported on when they start, end or throw. A typical test starts a thread,
 * holds it on a promise or a gate where timing matters, and reads the results only after a bounded
 * wait has succeeded. Procedures passed as plain functions capture nothing, so they leave what
 * they saw in globals guarded by the mutex of `received`. Fault and thread subscriptions are
 * process-wide as these tests use them, so each is released before it can hear another test's
 * threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <vector>

#include <dirent.h>

#include <fstream>

#include "runtime/secrets.h"
#include "runtime/threads.h"
#include "runtime/window.h"
#include "testsupport/headless.h"
#include "testsupport/wait.h"

namespace {

using namespace std::chrono_literals;

// Holds what the latest RecordParams run saw. Nothing resets it between tests, so a set `params`
// alone does not show that this run wrote it; comparing `number` with the thread just started
// does.
struct Received {
  std::mutex mutex;
  std::optional<rt::ProcedureParams> params;
  rt::ThreadNumber number = 0;
};
Received received;

// Runs on the started thread, so ThisThread gives that thread's own number, which the test
// compares with the one Start returned.
void RecordParams(const rt::ProcedureParams& params) {
  std::lock_guard lock(received.mutex);
  received.params = params;
  received.number = rt::ThisThread();
}

void Throwing(const rt::ProcedureParams&) { throw std::runtime_error("boom"); }

// Number 1 belongs to the thread that runs the tests, which is why a thread adopted later is
// expected to have a number above 1.
TEST(Threads, TheThreadThatLoadsTheRuntimeIsOne) { EXPECT_EQ(rt::ThisThread(), 1); }

TEST(Threads, StartReturnsTheNewNumberAtOnceAndNumbersGrow) {
  std::promise<void> release;
  // The lambda copies the shared future, so the thread waits on a handle of its own.
  auto released = release.get_future().share();
  std::promise<rt::ThreadNumber> seen;
  const auto first = rt::Start([released, &seen] {
    seen.set_value(rt::ThisThread());
    released.wait();
  }, 25000);
  ASSERT_NE(first, 0);
  // The body is still blocked: Start did not wait for it.
  EXPECT_TRUE(rt::IsRunning(first));
  // The wait is bounded, so a thread that never runs its body fails the test here instead of
  // blocking it in get().
  auto seenNumber = seen.get_future();
  ASSERT_EQ(seenNumber.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(seenNumber.get(), first);

  // Started while the first thread is still blocked, so the larger number cannot come from the
  // first one having ended.
  const auto second = rt::Start([] {}, 0);
  EXPECT_GT(second, first);
  // Without this the first body would stay blocked and the wait below would run out.
  release.set_value();
  EXPECT_TRUE(rt::WaitForEnd(first, 10s));
  EXPECT_TRUE(rt::WaitForEnd(second, 10s));
  EXPECT_FALSE(rt::IsRunning(first));
}

TEST(Threads, WaitForEndGivesUpOnAThreadThatIsStillRunning) {
  std::promise<void> release;
  auto released = release.get_future().share();
  const auto thread = rt::Start([released] { released.wait(); }, 0);
  // Nothing has released the body yet, so these 20 ms must run out. The later wait on the same
  // number shows that giving up does not use up the thread.
  EXPECT_FALSE(rt::WaitForEnd(thread, 20ms));
  release.set_value();
  EXPECT_TRUE(rt::WaitForEnd(thread, 10s));
}

struct ParamsCase {
  rt::ProcedureParams given;
  // Stated apart from the texts because an empty text still counts: no texts give 0, while one
  // empty string gives 1.
  int count;
};

class ThreadParams : public ::testing::TestWithParam<ParamsCase> {};

TEST_P(ThreadParams, TheProcedureReceivesExactlyWhatWasGiven) {
  const auto& c = GetParam();
  const auto thread = rt::Start(&RecordParams, 25000, c.given);
  // The procedure must have finished before `received` is read; the lock alone would not order the
  // two.
  ASSERT_TRUE(rt::WaitForEnd(thread, 10s));
  std::lock_guard lock(received.mutex);
  ASSERT_TRUE(received.params.has_value());
  EXPECT_EQ(received.number, thread);
  EXPECT_EQ(received.params->Count(), c.count);
  EXPECT_EQ(received.params->first, c.given.first);
  EXPECT_EQ(received.params->second, c.given.second);
}

INSTANTIATE_TEST_SUITE_P(NoneOneOrTwoTexts, ThreadParams,
                         ::testing::Values(ParamsCase{{}, 0}, ParamsCase{{std::string()}, 1},
                                           ParamsCase{{std::string(), std::string("C")}, 2},
                                           ParamsCase{{std::string("Tulva:TreeApp")}, 1}));

TEST(Threads, TheStackIsNeverBelowThePlatformDefault) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  std::size_t platformDefault = 0;
  // A freshly initialised attribute object carries the platform's default size, so nothing has to
  // be hard-coded here.
  pthread_attr_getstacksize(&attr, &platformDefault);
  pthread_attr_destroy(&attr);
  EXPECT_GE(rt::GrantedStackSize(25000), platformDefault);
  EXPECT_GE(rt::GrantedStackSize(0), static_cast<std::size_t>(PTHREAD_STACK_MIN));
  // A request above the default is granted as it is: with a default of 8 MiB, asking for 16 MiB
  // must give 16 MiB.
  EXPECT_EQ(rt::GrantedStackSize(platformDefault * 2), platformDefault * 2);
}

TEST(Threads, ASmallStackRequestStillRunsADeepProcedure) {
  std::atomic<int> sum{0};
  const auto thread = rt::Start([&sum] {
    // 512 KiB is 524288 bytes, about 21 times the request. Being volatile, the writes cannot be
    // optimised away, so the stack is really used.
    volatile char buffer[512 * 1024];  // far more than the 25000 bytes asked for
    // One write every 4096 bytes touches the whole depth of the buffer. Elements 0 and 4096 are
    // both set to 1, hence the sum of 2 below.
    for (std::size_t i = 0; i < sizeof buffer; i += 4096) buffer[i] = 1;
    sum = buffer[0] + buffer[4096];
  }, 25000);
  ASSERT_TRUE(rt::WaitForEnd(thread, 10s));
  EXPECT_EQ(sum.load(), 2);
}

TEST(Threads, AThrowingProcedureEndsOnlyItsOwnThreadWithAReport) {
  std::mutex mutex;
  std::vector<std::pair<rt::ThreadNumber, std::string>> reports;
  // The callback runs outside the test's thread, so the vector needs the lock. The subscription is
  // declared after the mutex and the vector, so it is destroyed before them on an early exit too.
  auto hearing = rt::SubscribeFaults([&](rt::ThreadNumber number, std::string_view what) {
    std::lock_guard lock(mutex);
    reports.emplace_back(number, std::string(what));
  });
  const auto thread = rt::Start(&Throwing, 25000);
  ASSERT_TRUE(rt::WaitForEnd(thread, 10s));
  hearing.Release();
  std::lock_guard lock(mutex);
  // Stops the test when no report came, since the lines below index the first one.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first, thread);
  EXPECT_EQ(reports[0].second, "boom");
}

// The threads of the process named `name`, as the kernel counts them (a sanitizer's own threads
// come and go beside them).
int Tasks(const std::string& name) {
  int count = 0;
  DIR* folder = ::opendir("/proc/self/task");
  // -1 equals no count a test expects, so an unreadable folder cannot pass for "no threads left".
  if (folder == nullptr) return -1;
  while (const dirent* entry = ::readdir(folder)) {
    // Skips the "." and ".." entries; the others are thread ids.
    if (entry->d_name[0] == '.') continue;
    // A thread may end between being listed and being opened. The stream then fails, getline gives
    // false, and the thread is simply not counted.
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string called;
    if (std::getline(comm, called) && called == name) ++count;
  }
  ::closedir(folder);
  return count;
}

using ThreadsGone = testsupport::HeadlessDisplayTest;

// Sixty-four windows open at once, each on a thread of its own, are closed; once each wait for
// its thread returns, the process has the threads it had before, not one more.
TEST_F(ThreadsGone, EveryThreadOfAClosedWindowIsGoneWhenItsWaitReturns) {
  constexpr int Windows = 64;
  // Linux keeps at most 15 bytes of a thread's name, and this one has exactly 15. A longer one
  // would be cut there and never equal the name that Tasks looks for.
  const std::string name = "ventana cerrada";
  std::vector<rt::ThreadNumber> threads;
  for (int i = 0; i < Windows; ++i) {
    threads.push_back(rt::Start([i] {
      // The window is created and run on the same thread, and is destroyed there when
      // RunUntilClosed returns, before the thread ends.
      rt::Window window(rt::WindowLayout{.name = "Ventana" + std::to_string(i), .caption = "Ventana"});
      rt::RunUntilClosed(window);
    }, 25000, name));
    ASSERT_NE(threads.back(), 0);
  }
  // All the ids are collected before any window is closed, so the 64 windows are open together.
  // Snapshots are matched by thread number because the threads may show their windows in any
  // order.
  std::vector<rt::WindowId> windows;
  for (const auto thread : threads) {
    auto shown = display->WaitFor([thread](const rt::WindowSnapshot& s) { return s.thread == thread; });
    ASSERT_TRUE(shown) << "thread " << thread << " showed no window";
    windows.push_back(shown->id);
  }
  // Shows that counting by name finds these threads; without it, the zero expected at the end
  // could also come from a name that never matched.
  EXPECT_EQ(Tasks(name), Windows);
  for (const auto window : windows) rt::Input::Close(window);
  for (const auto thread : threads) EXPECT_TRUE(rt::WaitForEnd(thread, 10s)) << "thread " << thread << " did not end";
  // Joined, each is gone; the kernel takes it off its list a moment after the join returns.
  EXPECT_TRUE(testsupport::Eventually([&] { return Tasks(name) == 0; }, "the closed windows' threads to be gone"))
      << Tasks(name) << " left";
}

// A thread that has left the runtime but is still ending (a destructor of its own thread_local
// runs) has not ended for its waiter; once the destructor returns, the wait does, and the thread
// is gone.
TEST(Threads, AWaitForEndReturnsOnlyOnceTheSystemThreadIsGone) {
  // `reached` is set by the ending thread and `open` by the test, both under the mutex. Each side
  // waits on its flag, so a notification sent before the other starts waiting is not lost.
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool reached = false;
    bool open = false;
  };
  // Static because a local class such as HeldAtExit cannot use an automatic variable of the
  // enclosing function. It also stays alive if the test returns while the thread is still in its
  // destructor.
  static Gate gate;
  struct HeldAtExit {
    ~HeldAtExit() {
      std::unique_lock lock(gate.mutex);
      gate.reached = true;
      gate.opened.notify_all();
      // Waiting gives up the lock, which lets the test set `open`. The 10 s limit lets the thread
      // end even if the test failed before opening the gate.
      gate.opened.wait_for(lock, 10s, [] { return gate.open; });
    }
  };
  {
    // A static keeps its values when the test is repeated in one process; an `open` left true
    // would let the destructor through at once.
    std::lock_guard lock(gate.mutex);
    gate.reached = false;
    gate.open = false;
  }
  const std::string name = "al salir";
  // Passing the declaration constructs `held` on the new thread, so its destructor runs at thread
  // exit, after the body has returned.
  const auto thread = rt::Start([] { thread_local HeldAtExit held; (void)held; }, 0, name);
  ASSERT_NE(thread, 0);
  {
    std::unique_lock lock(gate.mutex);
    ASSERT_TRUE(gate.opened.wait_for(lock, 10s, [] { return gate.reached; })) << "the thread never reached its end";
  }
  EXPECT_FALSE(rt::IsRunning(thread));  // the runtime is done with it
  EXPECT_FALSE(rt::WaitForEnd(thread, 50ms)) << "the wait returned while the thread was still ending";
  // The system thread still exists under its name while the destructor is held, so the zero
  // expected later marks a real change.
  EXPECT_EQ(Tasks(name), 1);
  {
    std::lock_guard lock(gate.mutex);
    gate.open = true;
  }
  gate.opened.notify_all();
  EXPECT_TRUE(rt::WaitForEnd(thread, 10s));
  EXPECT_TRUE(testsupport::Eventually([&] { return Tasks(name) == 0; }, "the ended thread to be gone"));
  EXPECT_TRUE(rt::WaitForEnd(thread, 10s)) << "a second wait for a thread that is gone";
}

TEST(Threads, AnAdoptedThreadGetsTheNextNumberAndIsForgottenAtItsEnd) {
  rt::ThreadNumber number = 0;
  // Made with std::thread rather than Start, so the runtime first meets it when it asks for its
  // own number.
  std::thread foreign([&number] { number = rt::ThisThread(); });
  // The join orders the thread's write to `number` before the reads below.
  foreign.join();
  EXPECT_GT(number, 1);
  EXPECT_FALSE(rt::IsRunning(number));
}

// Faults reported while a test runs; nobody hears them afterwards.
class ThreadReports : public ::testing::Test {
 protected:
  // Runs even when a failed ASSERT left the test early, so neither a subscription nor the masked
  // word carries over into the next test.
  void TearDown() override {
    faults.Release();
    threads.Release();
    rt::RemoveSecret("hunter2");
  }
  rt::Subscription faults;
  rt::Subscription threads;
};

// The masked word sits at the end of a longer text, so the tests can see that only that word is
// replaced and the rest is kept.
void FailsLogin(const rt::ProcedureParams&) { throw std::runtime_error("login failed: JPEREZ/hunter2"); }

TEST_F(ThreadReports, TheDefaultReporterWritesOneSpanishLineWithSecretsMasked) {
  rt::AddSecret("hunter2");
  ::testing::internal::CaptureStderr();
  const auto thread = rt::Start(&FailsLogin, 0);
  // Kept in a variable instead of asserted at once: an ASSERT that returned here would leave
  // stderr captured for the tests that follow.
  const bool ended = rt::WaitForEnd(thread, 10s);
  const auto written = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ended);
  // Comparing the whole capture also shows that nothing else was written.
  EXPECT_EQ(written, "fallo en el hilo " + std::to_string(thread) + ": login failed: JPEREZ/<secret>\n");
}

TEST_F(ThreadReports, AReporterHearsTheTextWithSecretsMasked) {
  rt::AddSecret("hunter2");
  std::promise<std::string> heard;
  faults = rt::SubscribeFaults([&heard](rt::ThreadNumber, std::string_view what) { heard.set_value(std::string(what)); });
  const auto thread = rt::Start(&FailsLogin, 0);
  auto text = heard.get_future();
  ASSERT_EQ(text.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(text.get(), "login failed: JPEREZ/<secret>");
  EXPECT_TRUE(rt::WaitForEnd(thread, 10s));
}

// The original fault must not be lost with the reporter: "boom" is still written to stderr,
// followed by a second line for the same thread saying that the reporter failed.
TEST_F(ThreadReports, AReporterThatThrowsIsContained) {
  faults = rt::SubscribeFaults([](rt::ThreadNumber, std::string_view) { throw std::runtime_error("gestor caído"); });
  ::testing::internal::CaptureStderr();
  const auto thread = rt::Start(&Throwing, 0);
  const bool ended = rt::WaitForEnd(thread, 10s);
  const auto written = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ended);
  const auto line = "fallo en el hilo " + std::to_string(thread) + ": ";
  EXPECT_EQ(written, line + "boom\n" + line + "el notificador de fallos fallo al recibir el fallo anterior\n");
}

// What an observer saw, in order.
struct Observed {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<rt::ThreadEvent> events;
  // Counts events already stored as well as new ones, and returns false if fewer than `count` have
  // come after 10 s.
  bool WaitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, 10s, [&] { return events.size() >= count; });
  }
};

TEST_F(ThreadReports, TheObserverHearsEachStartAndEndWithSecretsMasked) {
  rt::AddSecret("hunter2");
  // The callback shares ownership, so the record outlives the test body for as long as the
  // subscription holds the callback.
  auto observed = std::make_shared<Observed>();
  std::promise<rt::ThreadNumber> inside;
  threads = rt::SubscribeThreads([observed](const rt::ThreadEvent& event) {
    std::lock_guard lock(observed->mutex);
    observed->events.push_back(event);
    observed->arrived.notify_all();
  });
  const auto procedure = rt::Start(&RecordParams, 25000, {std::string("JPEREZ,hunter2"), std::string("C")});
  // Waiting for the start and the end of the first thread before starting the second fixes the
  // order of the four events; otherwise they could interleave.
  ASSERT_TRUE(observed->WaitFor(2));
  const auto named = rt::Start([] {}, 0, "Opcion");
  ASSERT_TRUE(observed->WaitFor(4));
  threads.Release();
  ASSERT_TRUE(rt::WaitForEnd(named, 10s));

  // Events carry the procedure as a plain address. A thread started from a lambda has none to
  // give, so its rows expect null and are told apart by name.
  const void* pointer = reinterpret_cast<const void*>(&RecordParams);
  struct Expected {
    rt::ThreadNumber thread;
    bool started;
    const void* procedure;
    std::string name;
    std::optional<std::string> first, second;
    std::size_t stack;  // as asked, not as granted
  };
  const Expected expected[] = {
      {procedure, true, pointer, "", "JPEREZ,<secret>", "C", 25000},
      {procedure, false, pointer, "", "JPEREZ,<secret>", "C", 25000},
      {named, true, nullptr, "Opcion", std::nullopt, std::nullopt, 0},
      {named, false, nullptr, "Opcion", std::nullopt, std::nullopt, 0},
  };
  std::lock_guard lock(observed->mutex);
  // The loop below indexes both lists by the same position, so a different count has to stop the
  // test here.
  ASSERT_EQ(observed->events.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& seen = observed->events[i];
    EXPECT_EQ(seen.thread, expected[i].thread) << i;
    EXPECT_EQ(seen.started, expected[i].started) << i;
    EXPECT_EQ(seen.procedure, expected[i].procedure) << i;
    EXPECT_EQ(seen.name, expected[i].name) << i;
    EXPECT_EQ(seen.params.first, expected[i].first) << i;
    EXPECT_EQ(seen.params.second, expected[i].second) << i;
    EXPECT_EQ(seen.stackRequested, expected[i].stack) << i;
    // The starter is the thread that called Start, here the test's own, and not the thread the
    // event is about.
    EXPECT_EQ(seen.starter, rt::ThisThread()) << i;
  }
  // The procedure itself still got the text as given.
  std::lock_guard received_lock(received.mutex);
  EXPECT_EQ(received.params->first, "JPEREZ,hunter2");
}

// A caption travels beside the procedure's texts, never among them: the procedure gets the texts
// as given and reads its caption on its own thread; observers hear it at start and end.
std::string seenCaption;
rt::ProcedureParams seenParams;
// Reads the caption on the started thread, since ThisThreadCaption answers for whoever calls it.
// It borrows the mutex of `received` to guard its own two globals.
void RecordCaption(const rt::ProcedureParams& params) {
  std::lock_guard lock(received.mutex);
  seenCaption = rt::ThisThreadCaption();
  seenParams = params;
}

TEST_F(ThreadReports, ACaptionStaysWithItsThreadAndReachesTheObserver) {
  auto observed = std::make_shared<Observed>();
  threads = rt::SubscribeThreads([observed](const rt::ThreadEvent& event) {
    std::lock_guard lock(observed->mutex);
    observed->events.push_back(event);
    observed->arrived.notify_all();
  });
  const auto captioned = rt::Start(&RecordCaption, 25000, {std::string()}, "Plan de Accion");
  // The second event is the thread's end, so by then the procedure has returned and its globals
  // are written.
  ASSERT_TRUE(observed->WaitFor(2));
  {
    std::lock_guard lock(received.mutex);
    EXPECT_EQ(seenCaption, "Plan de Accion");
    EXPECT_EQ(seenParams.Count(), 1);
    EXPECT_EQ(seenParams.first, "");
  }
  // Started without a caption, so the empty one expected below shows that the earlier thread's
  // caption does not carry over.
  const auto plain = rt::Start(&RecordCaption, 25000, {std::string("C")});
  ASSERT_TRUE(observed->WaitFor(4));
  threads.Release();
  {
    std::lock_guard lock(received.mutex);
    EXPECT_EQ(seenCaption, "");
    EXPECT_EQ(seenParams.first, "C");
  }
  EXPECT_EQ(rt::ThisThreadCaption(), "");
  std::lock_guard lock(observed->mutex);
  const std::pair<rt::ThreadNumber, std::string> expected[] = {
      {captioned, "Plan de Accion"}, {captioned, "Plan de Accion"}, {plain, ""}, {plain, ""}};
  ASSERT_EQ(observed->events.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(observed->events[i].thread, expected[i].first) << i;
    EXPECT_EQ(observed->events[i].caption, expected[i].second) << i;
    // Events alternate start and end, so even positions are starts.
    EXPECT_EQ(observed->events[i].started, i % 2 == 0) << i;
  }
}

// The name goes in parentheses only when both texts are present and differ. If they are equal the
// text appears once, if one is empty the other stands alone, and two empty texts give an empty
// title.
TEST(ProcedureTitle, TheCaptionWithTheNameBesideIt) {
  struct Case {
    const char* caption;
    const char* name;
    const char* title;
  };
  const Case cases[] = {
      {"Plan de Accion", "DUNF:BRWHEPA", "Plan de Accion (DUNF:BRWHEPA)"},
      {"", "DUNF:BRWHEPA", "DUNF:BRWHEPA"},
      {"Definidos por Usuario", "", "Definidos por Usuario"},
      {"TULVA:TREEAPP", "TULVA:TREEAPP", "TULVA:TREEAPP"},
      {"", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::ProcedureTitle(c.caption, c.name), c.title) << c.caption << "|" << c.name;
}

TEST_F(ThreadReports, AThrowingObserverIsReportedAndTheThreadStillRuns) {
  std::mutex mutex;
  std::vector<std::string> reports;
  faults = rt::SubscribeFaults([&](rt::ThreadNumber, std::string_view what) {
    std::lock_guard lock(mutex);
    reports.emplace_back(what);
  });
  threads = rt::SubscribeThreads([](const rt::ThreadEvent&) { throw std::runtime_error("traza llena"); });
  std::atomic<bool> ran{false};
  const auto thread = rt::Start([&ran] { ran = true; }, 0);
  ASSERT_TRUE(rt::WaitForEnd(thread, 10s));
  threads.Release();
  EXPECT_TRUE(ran);
  std::lock_guard lock(mutex);
  // The observer throws twice, at the thread's start and at its end, hence two equal reports;
  // `ran` shows that the first throw did not keep the body from running.
  EXPECT_EQ(reports, std::vector<std::string>(2, "el observador de hilos fallo: traza llena"));
}

}  // namespace
