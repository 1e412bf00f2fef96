#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/threads.h"

namespace {

using namespace std::chrono_literals;

struct Received {
  std::mutex mutex;
  std::optional<rt::ProcedureParams> params;
  rt::ThreadNumber number = 0;
};
Received received;

void RecordParams(const rt::ProcedureParams& params) {
  std::lock_guard lock(received.mutex);
  received.params = params;
  received.number = rt::ThisThread();
}

void Throwing(const rt::ProcedureParams&) { throw std::runtime_error("boom"); }

TEST(Threads, TheThreadThatLoadsTheRuntimeIsOne) { EXPECT_EQ(rt::ThisThread(), 1); }

TEST(Threads, StartReturnsTheNewNumberAtOnceAndNumbersGrow) {
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<rt::ThreadNumber> seen;
  const auto first = rt::Start([released, &seen] {
    seen.set_value(rt::ThisThread());
    released.wait();
  }, 25000);
  ASSERT_NE(first, 0);
  // The body is still blocked: Start did not wait for it.
  EXPECT_TRUE(rt::IsRunning(first));
  auto seenNumber = seen.get_future();
  ASSERT_EQ(seenNumber.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(seenNumber.get(), first);

  const auto second = rt::Start([] {}, 0);
  EXPECT_GT(second, first);
  release.set_value();
  EXPECT_TRUE(rt::WaitForEnd(first, 10s));
  EXPECT_TRUE(rt::WaitForEnd(second, 10s));
  EXPECT_FALSE(rt::IsRunning(first));
}

TEST(Threads, WaitForEndGivesUpOnAThreadThatIsStillRunning) {
  std::promise<void> release;
  auto released = release.get_future().share();
  const auto thread = rt::Start([released] { released.wait(); }, 0);
  EXPECT_FALSE(rt::WaitForEnd(thread, 20ms));
  release.set_value();
  EXPECT_TRUE(rt::WaitForEnd(thread, 10s));
}

struct ParamsCase {
  rt::ProcedureParams given;
  int count;
};

class ThreadParams : public ::testing::TestWithParam<ParamsCase> {};

TEST_P(ThreadParams, TheProcedureReceivesExactlyWhatWasGiven) {
  const auto& c = GetParam();
  const auto thread = rt::Start(&RecordParams, 25000, c.given);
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
  pthread_attr_getstacksize(&attr, &platformDefault);
  pthread_attr_destroy(&attr);
  EXPECT_GE(rt::GrantedStackSize(25000), platformDefault);
  EXPECT_GE(rt::GrantedStackSize(0), static_cast<std::size_t>(PTHREAD_STACK_MIN));
  EXPECT_EQ(rt::GrantedStackSize(platformDefault * 2), platformDefault * 2);
}

TEST(Threads, ASmallStackRequestStillRunsADeepProcedure) {
  std::atomic<int> sum{0};
  const auto thread = rt::Start([&sum] {
    volatile char buffer[512 * 1024];  // far more than the 25000 bytes asked for
    for (std::size_t i = 0; i < sizeof buffer; i += 4096) buffer[i] = 1;
    sum = buffer[0] + buffer[4096];
  }, 25000);
  ASSERT_TRUE(rt::WaitForEnd(thread, 10s));
  EXPECT_EQ(sum.load(), 2);
}

TEST(Threads, AThrowingProcedureEndsOnlyItsOwnThreadWithAReport) {
  std::mutex mutex;
  std::vector<std::pair<rt::ThreadNumber, std::string>> reports;
  rt::SetFaultReporter([&](rt::ThreadNumber number, std::string_view what) {
    std::lock_guard lock(mutex);
    reports.emplace_back(number, std::string(what));
  });
  const auto thread = rt::Start(&Throwing, 25000);
  ASSERT_TRUE(rt::WaitForEnd(thread, 10s));
  rt::SetFaultReporter(nullptr);
  std::lock_guard lock(mutex);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first, thread);
  EXPECT_EQ(reports[0].second, "boom");
}

TEST(Threads, AnAdoptedThreadGetsTheNextNumberAndIsForgottenAtItsEnd) {
  rt::ThreadNumber number = 0;
  std::thread foreign([&number] { number = rt::ThisThread(); });
  foreign.join();
  EXPECT_GT(number, 1);
  EXPECT_FALSE(rt::IsRunning(number));
}

}  // namespace
