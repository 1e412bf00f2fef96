// What loading the module sets up, and what the runtime's threads get from it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "doubles/call_log.h"
#include "fresh_module.h"
#include "runtime/module.h"
#include "runtime/threads.h"

namespace {

using ::testing::IsEmpty;

constexpr auto Patience = std::chrono::seconds(10);

using LoadStep = FreshModule;

TEST_F(LoadStep, MakesModuleErrorsTheManagerInUseReportingToTheLoadingThreadsStatus) {
  ASSERT_TRUE(module.ModuleErrors->has_value());
  ASSERT_NE(module.ModuleErrorManager(), nullptr);
  EXPECT_EQ(module.ModuleErrorManager(), &**module.ModuleErrors);
  // Only the load step can have made this thread's instance of the freshly loaded variable.
  ASSERT_TRUE(module.ModuleErrorStatus->HasInstance());
  EXPECT_EQ((*module.ModuleErrors)->Status(), &module.ModuleErrorStatus->Get());
  EXPECT_THAT(doubles::Calls(), IsEmpty());
}

// A module of the test's own, registered after TULVA: the runtime notifies modules in the order
// they registered, so it hears a thread's detach just after TULVA has.
std::atomic<rt::PerThread<ErrorStatusClass>*> watchedStatus{nullptr};
std::atomic<int> detachesWithStatus{0};
std::atomic<int> detachesWithoutStatus{0};

void ProbeEntry(rt::ModuleNotification notification) {
  auto* status = watchedStatus.load();
  if (notification != rt::ModuleNotification::ThreadDetach || status == nullptr) return;
  (status->HasInstance() ? detachesWithStatus : detachesWithoutStatus).fetch_add(1);
}

TEST_F(LoadStep, GivesEachRuntimeThreadItsOwnStatusUntilItEnds) {
  watchedStatus = module.ModuleErrorStatus;
  detachesWithStatus = 0;
  detachesWithoutStatus = 0;
  const rt::ModuleRegistration probe("tulva_probe", ProbeEntry);
  rt::PerThread<ErrorStatusClass>& status = *module.ModuleErrorStatus;
  ErrorStatusClass* const loadingThreads = &status.Get();
  bool hadOneOnStart = false;
  ErrorStatusClass* threads = nullptr;

  const rt::ThreadNumber thread = rt::Start(
      [&] {
        hadOneOnStart = status.HasInstance();
        threads = &status.Get();
      },
      0, "status");
  ASSERT_NE(thread, 0);
  ASSERT_TRUE(rt::WaitForEnd(thread, Patience));
  watchedStatus = nullptr;

  EXPECT_TRUE(hadOneOnStart);
  EXPECT_NE(threads, loadingThreads);
  EXPECT_EQ(detachesWithStatus.load(), 0);
  EXPECT_EQ(detachesWithoutStatus.load(), 1);
  EXPECT_EQ(&status.Get(), loadingThreads);
}

}  // namespace
