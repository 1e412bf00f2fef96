#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/module.h"
#include "runtime/per_thread.h"
#include "runtime/threads.h"

namespace {

using namespace std::chrono_literals;

using N = rt::ModuleNotification;
using Heard = std::vector<std::pair<N, rt::ThreadNumber>>;

// What the test modules heard. Entries are plain functions, so the log is global: each test starts
// it afresh and reads only the threads it made, since a thread of an earlier test may still be
// ending.
struct Log {
  std::mutex mutex;
  Heard heard;
  std::vector<std::string> faults;
  void Add(N notification) {
    std::lock_guard lock(mutex);
    heard.emplace_back(notification, rt::ThisThread());
  }
  Heard Of(std::initializer_list<rt::ThreadNumber> threads) {
    std::lock_guard lock(mutex);
    Heard mine;
    for (const auto& entry : heard) {
      if (std::find(threads.begin(), threads.end(), entry.second) != threads.end()) mine.push_back(entry);
    }
    return mine;
  }
};
Log logged;
std::atomic<int> throwOn{-1};  // the notification that the throwing module fails on

void Entry(N notification) { logged.Add(notification); }

void Throwing(N notification) {
  if (static_cast<int>(notification) == throwOn.load()) throw std::runtime_error("sin memoria");
}

void Other(N notification) {
  if (notification == N::ProcessAttach || notification == N::ProcessDetach) logged.Add(notification);
}

// Loads and unloads another module from its thread-start handler, as a dlopen there would.
void Loading(N notification) {
  if (notification != N::ThreadAttach) return;
  rt::ModuleRegistration other("OTRO", &Other);
}

// Loads a module from its own load handler, which loads another the same way: without a bound on
// the handlers under way, only the 1000th stops.
std::atomic<int> nestedLoads{0};
void Nesting(N notification) {
  if (notification != N::ProcessAttach || ++nestedLoads >= 1000) return;
  rt::ModuleRegistration inner("ANIDADO", &Nesting);
}

class ModuleNotifications : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard lock(logged.mutex);
      logged.heard.clear();
      logged.faults.clear();
    }
    reports = rt::SubscribeFaults([](rt::ThreadNumber, std::string_view what) {
      std::lock_guard lock(logged.mutex);
      logged.faults.emplace_back(what);
    });
  }
  void TearDown() override {
    reports.Release();
    throwOn = -1;
  }
  rt::Subscription reports;
  static std::vector<std::string> Faults() {
    std::lock_guard lock(logged.mutex);
    return logged.faults;
  }
};

TEST_F(ModuleNotifications, AModuleHearsItsLoadEveryRuntimeThreadAndItsUnload) {
  const auto self = rt::ThisThread();
  rt::ThreadNumber thread = 0;
  {
    rt::ModuleRegistration module("PRUEBA", &Entry);
    thread = rt::Start([] {}, 0);
    ASSERT_TRUE(rt::WaitForEnd(thread, 10s));
    EXPECT_EQ(logged.Of({self, thread}),
              (Heard{{N::ProcessAttach, self}, {N::ThreadAttach, thread}, {N::ThreadDetach, thread}}));
  }
  const auto later = rt::Start([] {}, 0);  // unloaded: hears nothing more
  ASSERT_TRUE(rt::WaitForEnd(later, 10s));
  EXPECT_EQ(logged.Of({self, thread, later}), (Heard{{N::ProcessAttach, self},
                                                     {N::ThreadAttach, thread},
                                                     {N::ThreadDetach, thread},
                                                     {N::ProcessDetach, self}}));
}

TEST_F(ModuleNotifications, AThrowingHandlerIsReportedAndNothingElseStops) {
  struct Case {
    N failing;
    std::string_view moment;
  };
  const Case cases[] = {
      {N::ProcessAttach, "al cargarse"},
      {N::ThreadAttach, "al empezar el hilo"},
      {N::ThreadDetach, "al terminar el hilo"},
      {N::ProcessDetach, "al descargarse"},
  };
  for (const auto& c : cases) {
    SetUp();
    throwOn = static_cast<int>(c.failing);
    std::atomic<bool> ran{false};
    rt::ThreadNumber thread = 0;
    {
      rt::ModuleRegistration failing("FALLA", &Throwing);
      rt::ModuleRegistration listening("PRUEBA", &Entry);
      thread = rt::Start([&ran] { ran = true; }, 0);
      ASSERT_TRUE(rt::WaitForEnd(thread, 10s)) << c.moment;
    }
    EXPECT_TRUE(ran) << c.moment;
    // The module after the failing one still hears the thread.
    EXPECT_EQ(logged.Of({thread}), (Heard{{N::ThreadAttach, thread}, {N::ThreadDetach, thread}})) << c.moment;
    EXPECT_EQ(Faults(), std::vector<std::string>{"el modulo FALLA fallo " + std::string(c.moment) + ": sin memoria"});
  }
}

TEST_F(ModuleNotifications, AThreadHandlerMayLoadAndUnloadAModule) {
  rt::ModuleRegistration loading("CARGA", &Loading);
  const auto thread = rt::Start([] {}, 0);
  ASSERT_TRUE(rt::WaitForEnd(thread, 10s));
  EXPECT_EQ(logged.Of({thread}), (Heard{{N::ProcessAttach, thread}, {N::ProcessDetach, thread}}));
}

TEST_F(ModuleNotifications, LoadsNestedWithoutEndStopAtABoundAndTheRuntimeGoesOn) {
  nestedLoads = 0;
  { rt::ModuleRegistration outer("ANIDADO", &Nesting); }
  EXPECT_GT(nestedLoads, 1);
  EXPECT_LT(nestedLoads, 1000) << "every nested load reached its handler";
  rt::ModuleRegistration after("PRUEBA", &Entry);  // the thread's count of handlers is back to none
  EXPECT_EQ(logged.Of({rt::ThisThread()}), (Heard{{N::ProcessAttach, rt::ThisThread()}}));
}

struct Counted {
  static inline std::mutex mutex;
  static inline int alive = 0;
  Counted() { std::lock_guard lock(mutex); ++alive; }
  ~Counted() { std::lock_guard lock(mutex); --alive; }
  int value = 0;
  static int Alive() { std::lock_guard lock(mutex); return alive; }
};

TEST(PerThread, EachThreadHasItsOwnInstanceUntilItEnds) {
  rt::PerThread<Counted> variable;
  variable.Get().value = 1;
  int seenElsewhere = -1;
  const auto runtimeThread = rt::Start([&] {
    seenElsewhere = variable.Get().value;
    variable.Get().value = 2;
  }, 0);
  ASSERT_TRUE(rt::WaitForEnd(runtimeThread, 10s));
  EXPECT_EQ(seenElsewhere, 0);
  EXPECT_EQ(variable.Get().value, 1);
  EXPECT_EQ(Counted::Alive(), 1);  // the runtime thread's instance went with it

  std::thread foreign([&] { variable.Get().value = 3; });
  foreign.join();
  EXPECT_EQ(Counted::Alive(), 1);  // so did the foreign thread's

  variable.Release();
  EXPECT_FALSE(variable.HasInstance());
  EXPECT_EQ(Counted::Alive(), 0);
  EXPECT_EQ(variable.Get().value, 0);
}

// An instance whose destructor uses per-thread variables again, as a module's per-thread record
// that releases its file managers does.
struct Reaching {
  static inline rt::PerThread<Counted>* other = nullptr;
  ~Reaching() {
    rt::PerThread<int> scratch;  // a variable made and unmade while the thread ends
    scratch.Get() = 1;
    other->Get().value = 5;      // an instance made while the thread ends
  }
};

TEST(PerThread, AnInstanceDestructorMayUsePerThreadVariables) {
  rt::PerThread<Counted> other;
  Reaching::other = &other;
  rt::PerThread<Reaching> reaching;
  const auto thread = rt::Start([&] { reaching.Get(); }, 0);
  ASSERT_TRUE(rt::WaitForEnd(thread, 10s));
  EXPECT_EQ(Counted::Alive(), 0);  // the instance made while ending went too
  std::thread foreign([&] { reaching.Get(); });
  foreign.join();
  EXPECT_EQ(Counted::Alive(), 0);
}

// A thread's end visits the variables it used: one destroyed meanwhile is passed over, and the
// instances of the others still go.
TEST(PerThread, AVariableGoneBeforeItsThreadEndsIsPassedOverAndTheOthersStillGo) {
  auto gone = std::make_unique<rt::PerThread<Counted>>();
  rt::PerThread<Counted> kept;
  std::mutex mutex;
  std::condition_variable changed;
  bool used = false, mayEnd = false;
  std::thread user([&] {
    gone->Get();
    kept.Get();
    std::unique_lock lock(mutex);
    used = true;
    changed.notify_all();
    changed.wait_for(lock, 10s, [&] { return mayEnd; });
  });
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, 10s, [&] { return used; })) << "the thread never used the variables";
  }
  gone.reset();
  EXPECT_EQ(Counted::Alive(), 1);  // the destroyed variable took its instance with it
  {
    std::lock_guard lock(mutex);
    mayEnd = true;
  }
  changed.notify_all();
  user.join();
  EXPECT_EQ(Counted::Alive(), 0);
}

TEST(PerThread, TheFactoryMakesEachInstance) {
  int made = 0;
  rt::PerThread<int> variable([&made] { return std::make_unique<int>(++made * 10); });
  EXPECT_EQ(variable.Get(), 10);
  EXPECT_EQ(variable.Get(), 10);
  std::thread other([&] { EXPECT_EQ(variable.Get(), 20); });
  other.join();
}

}  // namespace
