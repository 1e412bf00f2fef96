#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "runtime/module.h"
#include "runtime/per_thread.h"
#include "runtime/threads.h"

namespace {

using namespace std::chrono_literals;

std::mutex logMutex;
std::vector<std::pair<rt::ModuleNotification, rt::ThreadNumber>> heard;

void Entry(rt::ModuleNotification notification) {
  std::lock_guard lock(logMutex);
  heard.emplace_back(notification, rt::ThisThread());
}

std::vector<std::pair<rt::ModuleNotification, rt::ThreadNumber>> Heard() {
  std::lock_guard lock(logMutex);
  return heard;
}

TEST(ModuleNotifications, AModuleHearsItsLoadEveryRuntimeThreadAndItsUnload) {
  using N = rt::ModuleNotification;
  {
    rt::ModuleRegistration module("PRUEBA", &Entry);
    const auto thread = rt::Start([] {}, 0);
    ASSERT_TRUE(rt::WaitForEnd(thread, 10s));
    const auto log = Heard();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], std::pair(N::ProcessAttach, rt::ThisThread()));
    EXPECT_EQ(log[1], std::pair(N::ThreadAttach, thread));
    EXPECT_EQ(log[2], std::pair(N::ThreadDetach, thread));
  }
  const auto log = Heard();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[3], std::pair(N::ProcessDetach, rt::ThisThread()));

  const auto later = rt::Start([] {}, 0);  // unloaded: hears nothing more
  ASSERT_TRUE(rt::WaitForEnd(later, 10s));
  EXPECT_EQ(Heard().size(), 4u);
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

TEST(PerThread, TheFactoryMakesEachInstance) {
  int made = 0;
  rt::PerThread<int> variable([&made] { return std::make_unique<int>(++made * 10); });
  EXPECT_EQ(variable.Get(), 10);
  EXPECT_EQ(variable.Get(), 10);
  std::thread other([&] { EXPECT_EQ(variable.Get(), 20); });
  other.join();
}

}  // namespace
