// TULVA:INIT and TULVA:KILL against recording doubles of the siblings, each case on a freshly
// loaded module.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "bounded_join.h"
#include "classlib/ini_class.h"
#include "data_file_labels.h"
#include "doubles/call_log.h"
#include "fresh_module.h"
#include "suite/data.h"

namespace {

using doubles::Call;
using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::Each;
using ::testing::Eq;
using ::testing::Field;
using ::testing::IsEmpty;

// The longest wait given to each join and future in these tests. A future that isn't ready by then
// yields a status that the test can assert on.
constexpr auto Patience = std::chrono::seconds(10);

// What the siblings receive from one step, in the order they must receive it.
std::vector<Call> SiblingCalls(const std::string& step, ErrorClass* errors = nullptr, INIClass* settings = nullptr) {
  // Call's equality compares every field, including those left at their defaults here: the thread
  // is the one building this list, and proceso and modulo are empty. Whole calls therefore match
  // just when the step ran on the test's thread with both variables blank. The tests with racing
  // threads compare names instead.
  std::vector<Call> calls;
  for (const char* sibling : {"WOX71", "DUNF", "PIRDA", "RD71", "MIZ", "SENT8", "KEB"}) {
    // The parentheses make a std::string first; without them two character pointers would be
    // added, which doesn't compile.
    calls.push_back({.what = sibling + (":" + step), .errors = errors, .settings = settings});
  }
  return calls;
}

bool IsFileManagerCall(const Call& call) { return call.what == "SetErrors"; }

// A start-up's log split at its first call that is not to a file manager.
struct StartUpLog {
  std::vector<Call> fileManagers;
  std::vector<Call> rest;
};

// Just the leading run of SetErrors calls counts as file managers. One that came after a sibling's
// INIT stays in the rest, where it spoils the comparison with the expected siblings and so reveals
// a wrong order.
StartUpLog SplitStartUp(const std::vector<Call>& calls) {
  const auto firstOther = std::find_if_not(calls.begin(), calls.end(), IsFileManagerCall);
  return {{calls.begin(), firstOther}, {firstOther, calls.end()}};
}

std::vector<std::string> Labels(const std::vector<Call>& calls) {
  std::vector<std::string> labels;
  for (const Call& call : calls) labels.push_back(call.label);
  return labels;
}

std::vector<std::string> Names(const std::vector<Call>& calls) {
  std::vector<std::string> names;
  for (const Call& call : calls) names.push_back(call.what);
  return names;
}

// The manager that each of the calling thread's file managers holds, in the suite's order.
std::vector<ErrorClass*> FileManagerErrorsOfThisThread() {
  std::vector<ErrorClass*> errors;
// Get reaches the calling thread's instance, so this has to run on the thread whose managers are
// being checked.
#define TEST_COLLECT_ERRORS(label) errors.push_back(ACCESS::label.Get().Errors());
  SUITE_DATA_FILES(TEST_COLLECT_ERRORS)
#undef TEST_COLLECT_ERRORS
  return errors;
}

// Checks one complete start-up: every file manager of the calling thread, in the suite's order,
// gets `inUse` before the siblings start, in order, with exactly `errors` and `settings`.
void ExpectStartUp(const std::vector<Call>& calls, ErrorClass* inUse, ErrorClass* errors, INIClass* settings) {
  // The two error managers differ when the host passes none: the file managers then get the
  // module's own, while the siblings still receive null.
  const StartUpLog log = SplitStartUp(calls);
  EXPECT_EQ(Labels(log.fileManagers), DataFileLabels());
  // Each also holds for an empty list; the comparison of labels above is what proves that the
  // calls were made.
  EXPECT_THAT(log.fileManagers, Each(AllOf(Field(&Call::errors, Eq(inUse)),
                                           Field(&Call::thread, Eq(std::this_thread::get_id())))));
  EXPECT_EQ(log.rest, SiblingCalls("INIT", errors, settings));
  EXPECT_THAT(FileManagerErrorsOfThisThread(), Each(Eq(inUse)));
}

using Lifecycle = FreshModule;

// --- start-up with and without the host's managers

struct ManagersCase {
  // Becomes part of the test's name, so it must be unique within its suite and limited to letters,
  // digits and underscores.
  const char* name;
  bool withErrors;
  bool withSettings;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures instead of
// the struct's raw bytes.
void PrintTo(const ManagersCase& managers, std::ostream* out) { *out << managers.name; }

class StartUp : public FreshModule, public ::testing::WithParamInterface<ManagersCase> {
 protected:
  // As fixture members these outlive TearDown, so the pointers given to INIT stay valid until the
  // module is unloaded.
  ErrorClass hostErrors;
  INIClass hostSettings;
};

TEST_P(StartUp, GivesFileManagersTheManagerInUseThenStartsSiblingsWithTheManagersAsReceived) {
  ErrorClass* const errors = GetParam().withErrors ? &hostErrors : nullptr;
  INIClass* const settings = GetParam().withSettings ? &hostSettings : nullptr;
  // Guards the next line, since dereferencing an empty optional is undefined; a failed ASSERT
  // leaves the test here.
  ASSERT_TRUE(module.ModuleErrors->has_value());
  ErrorClass* const moduleErrors = &**module.ModuleErrors;
  // For "ErrorsOnly" this is &hostErrors; for "SettingsOnly" errors is null, so the module's own
  // manager is expected.
  ErrorClass* const inUse = errors != nullptr ? errors : moduleErrors;

  module.INIT(errors, settings);

  ExpectStartUp(doubles::Calls(), inUse, errors, settings);
  EXPECT_EQ(module.ModuleErrorManager(), inUse);
}

INSTANTIATE_TEST_SUITE_P(Managers, StartUp,
                         ::testing::Values(ManagersCase{"Neither", false, false},
                                           ManagersCase{"ErrorsOnly", true, false},
                                           ManagersCase{"SettingsOnly", false, true},
                                           ManagersCase{"Both", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a second start-up

class SecondStartUp : public FreshModule, public ::testing::WithParamInterface<ManagersCase> {
 protected:
  ErrorClass firstErrors;
  INIClass firstSettings;
  // Distinct from the first pair, so a second INIT that took its arguments over would show as a
  // changed pointer.
  ErrorClass otherErrors;
  INIClass otherSettings;
};

TEST_P(SecondStartUp, ChangesNothingAndStartsNoSibling) {
  module.INIT(GetParam().withErrors ? &firstErrors : nullptr, GetParam().withSettings ? &firstSettings : nullptr);
  ErrorClass* const inUse = module.ModuleErrorManager();
  // Drops the first start-up's calls, so that anything logged afterwards comes from the second.
  doubles::ClearCalls();

  module.INIT(&otherErrors, &otherSettings);

  EXPECT_THAT(doubles::Calls(), IsEmpty());
  EXPECT_EQ(module.ModuleErrorManager(), inUse);
  EXPECT_THAT(FileManagerErrorsOfThisThread(), Each(Eq(inUse)));
}

INSTANTIATE_TEST_SUITE_P(FirstManagers, SecondStartUp,
                         ::testing::Values(ManagersCase{"Neither", false, false},
                                           ManagersCase{"Both", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- shutdown

struct ShutdownCase {
  const char* name;
  bool startedFirst;
};

void PrintTo(const ShutdownCase& shutdown, std::ostream* out) { *out << shutdown.name; }

class Shutdown : public FreshModule, public ::testing::WithParamInterface<ShutdownCase> {
 protected:
  ErrorClass hostErrors;
};

TEST_P(Shutdown, StopsEachSiblingOnceInTheOrderOfStartUpAndLeavesTheModuleAlone) {
  if (GetParam().startedFirst) module.INIT(&hostErrors, nullptr);
  ErrorClass* const inUse = module.ModuleErrorManager();
  doubles::ClearCalls();

  module.KILL();
  // The repeated call must add nothing: the expected list holds seven calls, and two full
  // shutdowns would log fourteen.
  module.KILL();

  EXPECT_EQ(doubles::Calls(), SiblingCalls("KILL"));
  EXPECT_EQ(module.ModuleErrorManager(), inUse);
  EXPECT_TRUE(module.ModuleErrors->has_value());
  if (GetParam().startedFirst) {
    // Checked just after a start-up, because without one INIT has not given the file managers
    // &hostErrors.
    EXPECT_THAT(FileManagerErrorsOfThisThread(), Each(Eq(&hostErrors)));
  }
}

INSTANTIATE_TEST_SUITE_P(Before, Shutdown,
                         ::testing::Values(ShutdownCase{"WithoutStartUp", false}, ShutdownCase{"AfterStartUp", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A shutdown with no start-up before it must not use up the one start-up that the module allows.
TEST_F(Lifecycle, StartUpAfterShutdownStillRuns) {
  ASSERT_TRUE(module.ModuleErrors->has_value());
  ErrorClass* const moduleErrors = &**module.ModuleErrors;
  module.KILL();
  doubles::ClearCalls();

  module.INIT(nullptr, nullptr);

  ExpectStartUp(doubles::Calls(), moduleErrors, nullptr, nullptr);
}

// --- threads

// Two threads, released together by a latch, make the same call; the log of what followed.
std::vector<Call> CallTogether(const std::function<void(ErrorClass*)>& call, ErrorClass* first, ErrorClass* second) {
  // Counts two arrivals, so neither thread makes its call until both are ready to.
  std::latch together(2);
  auto run = [&](ErrorClass* errors) {
    together.arrive_and_wait();
    call(errors);
  };
  BoundedThread a("el primero de dos llamadores a la vez", [&] { run(first); });
  BoundedThread b("el segundo de dos llamadores a la vez", [&] { run(second); });
  a.Join(Patience);
  b.Join(Patience);
  // Read after both joins, so neither caller is still adding to the log.
  return doubles::Calls();
}

// A few rounds, each on a fresh module, give a check-then-set race room to show.
constexpr int RaceRounds = 25;

TEST_F(Lifecycle, TwoThreadsStartingAtOnceStartTheSiblingsOnce) {
  // Stops at the first round that fails, so later rounds don't bury its messages.
  for (int round = 0; round < RaceRounds && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // SetUp has already loaded the module for round 0.
    if (round > 0) Reload();
    // A failed ASSERT inside Reload returns from that helper alone, so the test has to check for
    // it and leave by itself.
    if (HasFatalFailure()) return;
    ErrorClass first;
    ErrorClass second;

    const std::vector<Call> calls = CallTogether([this](ErrorClass* errors) { module.INIT(errors, nullptr); }, &first, &second);

    // One caller did the whole start-up, with its own manager.
    ASSERT_FALSE(calls.empty());
    // The first call is expected to be a SetErrors, which carries the manager in use. Both callers
    // pass a manager of their own, so this pointer tells which of them won.
    const Call& winner = calls.front();
    EXPECT_THAT(winner.errors, AnyOf(Eq(&first), Eq(&second)));
    // A start-up shared between the two callers would show here as a second manager or a second
    // thread.
    EXPECT_THAT(calls, Each(AllOf(Field(&Call::errors, Eq(winner.errors)), Field(&Call::thread, Eq(winner.thread)))));
    const StartUpLog log = SplitStartUp(calls);
    EXPECT_EQ(Labels(log.fileManagers), DataFileLabels());
    // Names alone are compared, since these calls carry a worker's thread and would not equal ones
    // built here.
    EXPECT_EQ(Names(log.rest), Names(SiblingCalls("INIT")));
    EXPECT_EQ(module.ModuleErrorManager(), winner.errors);
  }
}

TEST_F(Lifecycle, TwoThreadsStoppingAtOnceStopTheSiblingsOnce) {
  for (int round = 0; round < RaceRounds && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (round > 0) Reload();
    if (HasFatalFailure()) return;

    // KILL takes no managers, so the pointers that CallTogether hands on are null and ignored.
    const std::vector<Call> calls = CallTogether([this](ErrorClass*) { module.KILL(); }, nullptr, nullptr);

    ASSERT_FALSE(calls.empty());
    EXPECT_THAT(calls, Each(Field(&Call::thread, Eq(calls.front().thread))));
    EXPECT_EQ(Names(calls), Names(SiblingCalls("KILL")));
  }
}

// Start-up and shutdown called at once from two threads: whichever goes first runs whole, and the
// other waits for it, so the siblings see one complete step and then the other.
TEST_F(Lifecycle, StartUpAndShutdownAtOnceRunOneWholeAfterTheOther) {
  // One SetErrors for each data file, followed by the seven INIT calls, is a whole start-up.
  std::vector<std::string> startUp(DataFileLabels().size(), "SetErrors");
  for (const Call& call : SiblingCalls("INIT")) startUp.push_back(call.what);
  const std::vector<std::string> shutdown = Names(SiblingCalls("KILL"));
  // These two sequences are the permitted outcomes; any interleaving of the steps equals neither.
  std::vector<std::string> initFirst = startUp;
  initFirst.insert(initFirst.end(), shutdown.begin(), shutdown.end());
  std::vector<std::string> killFirst = shutdown;
  killFirst.insert(killFirst.end(), startUp.begin(), startUp.end());

  for (int round = 0; round < RaceRounds && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (round > 0) Reload();
    if (HasFatalFailure()) return;
    ErrorClass hostErrors;
    std::latch together(2);
    std::vector<Call> afterKill;
    BoundedThread starter("TULVA:INIT llamado junto con TULVA:KILL", [&] {
      together.arrive_and_wait();
      module.INIT(&hostErrors, nullptr);
    });
    BoundedThread stopper("TULVA:KILL llamado junto con TULVA:INIT", [&] {
      together.arrive_and_wait();
      module.KILL();
      // Copied on the stopping thread as soon as KILL returns, and read by the test after the
      // join.
      afterKill = doubles::Calls();
    });
    starter.Join(Patience);
    stopper.Join(Patience);

    const std::vector<Call> calls = doubles::Calls();
    const std::vector<std::string> names = Names(calls);
    ASSERT_THAT(names, AnyOf(Eq(initFirst), Eq(killFirst)));
    // Each step ran on the thread that called it, and KILL returned only once it had run.
    EXPECT_THAT(std::vector<Call>(calls.end() - 7, calls.end()), Each(Field(&Call::thread, Eq(calls.back().thread))));
    // If KILL went first, the start-up may already have logged some calls by the time of this
    // copy, so just a lower bound holds.
    EXPECT_GE(afterKill.size(), shutdown.size());
    if (names == initFirst) {
      // When INIT went first, KILL's calls are the last ones, so the log must have been complete
      // when KILL returned.
      EXPECT_EQ(afterKill.size(), calls.size()) << "KILL returned before it had run";
    }
  }
}

TEST_F(Lifecycle, StartUpLeavesTheFileManagersOfOtherThreadsAlone) {
  ErrorClass hostErrors;
  std::promise<void> otherHasItsOwn;
  std::promise<void> startedUp;
  bool otherWaited = false;
  // Starts as the host's manager, the wrong answer, so the check for null passes only if the other
  // thread really stored its own value.
  ErrorClass* otherErrors = &hostErrors;

  BoundedThread other("el otro hilo con sus propios archivos", [&] {
    // Gets this thread's file manager before the start-up runs, so that there is an instance which
    // INIT could wrongly change.
    FileManager& own = ACCESS::EXLS.Get();
    otherHasItsOwn.set_value();
    otherWaited = startedUp.get_future().wait_for(Patience) == std::future_status::ready;
    otherErrors = own.Errors();
  });
  const bool otherReady = otherHasItsOwn.get_future().wait_for(Patience) == std::future_status::ready;
  module.INIT(&hostErrors, nullptr);
  // Set even if the other thread wasn't ready in time, and the assertions wait until after the
  // join: leaving earlier would abandon a thread that uses this test's locals.
  startedUp.set_value();
  other.Join(Patience);

  ASSERT_TRUE(otherReady);
  ASSERT_TRUE(otherWaited);
  EXPECT_EQ(otherErrors, nullptr);
  EXPECT_EQ(ACCESS::EXLS.Get().Errors(), &hostErrors);
  EXPECT_THAT(doubles::Calls(), Each(Field(&Call::thread, Eq(std::this_thread::get_id()))));
}

}  // namespace
