// TULVA:INIT and TULVA:KILL called back from within one of them on its own thread, as an error
// manager that stops the module while the siblings start would call them: the call comes next,
// once the running step has finished and before that returns, and each step still runs once.
// Every case runs on a thread of its own, joined within a bound.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "bounded_join.h"
#include "classlib/ini_class.h"
#include "data_file_labels.h"
#include "doubles/call_log.h"
#include "doubles/siblings.h"
#include "fresh_module.h"

namespace {

using doubles::Call;

constexpr auto Patience = std::chrono::seconds(10);
const std::vector<std::string> Siblings{"WOX71", "DUNF", "PIRDA", "RD71", "MIZ", "SENT8", "KEB"};

// One step as the log shows it: a start-up gives every file manager the manager in use, then
// starts the siblings with the managers as received; a shutdown stops the siblings.
std::vector<Call> Step(const std::string& step, ErrorClass* inUse = nullptr, ErrorClass* errors = nullptr,
                       INIClass* settings = nullptr) {
  std::vector<Call> calls;
  if (step == "INIT") {
    for (const auto& label : DataFileLabels()) calls.push_back({.what = "SetErrors", .label = label, .errors = inUse});
  }
  for (const auto& sibling : Siblings) {
    calls.push_back({.what = sibling + ":" + step, .errors = errors, .settings = settings});
  }
  return calls;
}

// The log with only what a step's order and managers are judged by.
std::vector<Call> Essentials(std::vector<Call> calls) {
  for (Call& call : calls) call = {.what = call.what, .label = call.label, .errors = call.errors, .settings = call.settings};
  return calls;
}

struct Reentry {
  const char* name;
  const char* outer;                  // the step the test calls: "INIT" or "KILL"
  const char* during;                 // the sibling's call within which the callback comes
  std::vector<const char*> callback;  // what is called back, in order
  std::vector<const char*> expected;  // the steps the siblings see, in order
  bool secondManagers;                // a start-up called back runs with the second managers
};

void PrintTo(const Reentry& c, std::ostream* out) { *out << c.name; }

const Reentry Reentries[] = {
    {"ParadaDuranteElArranque", "INIT", "DUNF:INIT", {"KILL"}, {"INIT", "KILL"}, false},
    {"DosParadasDuranteElArranque", "INIT", "RD71:INIT", {"KILL", "KILL"}, {"INIT", "KILL"}, false},
    {"ArranqueDuranteElArranque", "INIT", "DUNF:INIT", {"INIT"}, {"INIT"}, false},
    {"ArranqueDuranteLaParada", "KILL", "PIRDA:KILL", {"INIT"}, {"KILL", "INIT"}, true},
    {"ParadaDuranteLaParada", "KILL", "DUNF:KILL", {"KILL"}, {"KILL"}, false},
    {"ArranqueYParadaDuranteLaParada", "KILL", "KEB:KILL", {"INIT", "KILL"}, {"KILL", "INIT"}, true},
};

class CalledBack : public FreshModule, public ::testing::WithParamInterface<Reentry> {
 protected:
  void TearDown() override {
    doubles::OnLifecycleCall(nullptr);
    FreshModule::TearDown();
  }
  ErrorClass firstErrors;
  INIClass firstSettings;
  ErrorClass secondErrors;
  INIClass secondSettings;
};

TEST_P(CalledBack, RunsNextOnceAndBeforeTheRunningStepReturns) {
  const Reentry& c = GetParam();
  bool calledBack = false;
  doubles::OnLifecycleCall([&](const std::string& what) {
    if (what != c.during || calledBack) return;
    calledBack = true;
    for (const std::string step : c.callback) {
      if (step == "INIT") {
        module.INIT(&secondErrors, &secondSettings);
      } else {
        module.KILL();
      }
    }
  });
  std::vector<Call> whenReturned;
  {
    BoundedThread caller(std::string("TULVA:") + c.outer + " con una llamada desde dentro", [&] {
      if (std::string(c.outer) == "INIT") {
        module.INIT(&firstErrors, &firstSettings);
      } else {
        module.KILL();
      }
      whenReturned = doubles::Calls();
    });
    caller.Join(Patience);
  }
  ASSERT_TRUE(calledBack);

  std::vector<Call> expected;
  for (const std::string step : c.expected) {
    const bool second = step == "INIT" && (c.secondManagers || std::string(c.outer) == "KILL");
    ErrorClass* errors = step == "INIT" ? (second ? &secondErrors : &firstErrors) : nullptr;
    INIClass* settings = step == "INIT" ? (second ? &secondSettings : &firstSettings) : nullptr;
    for (Call& call : Step(step, errors, errors, settings)) expected.push_back(std::move(call));
  }
  EXPECT_EQ(Essentials(doubles::Calls()), expected);
  // All of it ran before the outer call returned.
  EXPECT_EQ(whenReturned.size(), expected.size());

  // Each step has run once: later calls from outside change nothing.
  doubles::ClearCalls();
  BoundedThread later("TULVA:INIT y TULVA:KILL otra vez desde fuera", [&] {
    module.INIT(&secondErrors, nullptr);
    module.KILL();
  });
  later.Join(Patience);
  std::vector<Call> again;
  for (const std::string step : {"INIT", "KILL"}) {
    bool ran = false;
    for (const std::string done : c.expected) ran = ran || done == step;
    if (ran) continue;
    for (Call& call : step == "INIT" ? Step(step, &secondErrors, &secondErrors) : Step(step)) {
      again.push_back(std::move(call));
    }
  }
  EXPECT_EQ(Essentials(doubles::Calls()), again);
}

INSTANTIATE_TEST_SUITE_P(Cases, CalledBack, ::testing::ValuesIn(Reentries),
                         [](const auto& info) { return std::string(info.param.name); });

// One call after the other on one thread: the second finds nothing running and never waits.
TEST_F(FreshModule, StartUpThenShutdownOnOneThreadEachRunWithoutWaiting) {
  ErrorClass hostErrors;
  BoundedThread caller("TULVA:INIT y luego TULVA:KILL en un hilo", [&] {
    module.INIT(&hostErrors, nullptr);
    module.KILL();
    module.KILL();
    module.INIT(nullptr, nullptr);
  });
  caller.Join(Patience);
  std::vector<Call> expected = Step("INIT", &hostErrors, &hostErrors);
  for (Call& call : Step("KILL")) expected.push_back(std::move(call));
  EXPECT_EQ(Essentials(doubles::Calls()), expected);
}

}  // namespace
