// The trace of the service: after each question, on the asking thread, what was asked, the answer
// and the line of the policy that gave it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "policy_files.h"
#include "suite/lifecycle.h"
#include "suite/security.h"
#include "suite/security_trace.h"

namespace security_service::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The entries heard, with the thread that each came on.
class TraceLog {
 public:
  // The sink holds this object's address, so the destructor must clear the trace before the
  // members go. The mutex member also makes the class non-copyable, which keeps that address the
  // right one.
  TraceLog() {
    WOX71::SetTrace([this](const WOX71::TraceEntry& entry) {
      // One lock covers both additions, so entry i and thread i belong to the same question even
      // when several threads ask at once.
      std::lock_guard lock(mutex_);
      entries_.push_back(entry);
      threads_.push_back(std::this_thread::get_id());
    });
  }
  // Ends the listening with the scope of the log; a test can close a block to ask a further
  // question unheard.
  ~TraceLog() { WOX71::SetTrace(nullptr); }
  // Returns a copy made under the lock, so the caller can walk through it while questions still
  // arrive.
  std::vector<WOX71::TraceEntry> Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  std::vector<std::thread::id> Threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<WOX71::TraceEntry> entries_;
  std::vector<std::thread::id> threads_;
};

class TraceTest : public ServiceTest {
 protected:
  // The service goes down first and the trace is cleared last. This also removes a sink that a
  // test set without a TraceLog, which would otherwise stay for the next test.
  void TearDown() override {
    ServiceTest::TearDown();
    WOX71::SetTrace(nullptr);
  }
};

struct TraceCase {
  const char* what;
  // The return value is dropped here: these cases judge the answer as the trace tells it.
  std::function<void()> ask;
  // The arguments are expected as they were asked, so jperez stays in small letters although the
  // rule found is that of JPEREZ's group.
  WOX71::TraceEntry expected;
};

// Lines of the example policy: [Usuario:JPEREZ] 2, its Procedimientos 9, [Grupo:EVAL] 10 with
// Procedimientos 11, [Procedimiento:Tulva:TreeApp] 12 with Controles 13 and Regla.EVAL.?Button7 14.
const TraceCase Cases[] = {
    {"own list", [] { WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"); },
     {"O_VERIFI", {"JPEREZ", "RRHH", "KOPRE"}, "1", "[Usuario:JPEREZ] Procedimientos, linea 9"}},
    {"group list", [] { WOX71::O_VERIFI("jperez", "RRHH", "MIZ:GENAYUDA"); },
     {"O_VERIFI", {"jperez", "RRHH", "MIZ:GENAYUDA"}, "1", "[Grupo:EVAL] Procedimientos, linea 11"}},
    {"refused", [] { WOX71::O_VERIFI("JPEREZ", "RRHH", "DUNF:SLCHEVE"); },
     {"O_VERIFI", {"JPEREZ", "RRHH", "DUNF:SLCHEVE"}, "0", "sin regla que lo permita"}},
    {"another application", [] { WOX71::O_VERIFI("JPEREZ", "NOMINA", "KOPRE"); },
     {"O_VERIFI", {"JPEREZ", "NOMINA", "KOPRE"}, "0", "sin regla que lo permita"}},
    {"controls switch", [] { WOX71::LEERSPR("RRHH", "Tulva:TreeApp"); },
     {"LEERSPR", {"RRHH", "Tulva:TreeApp"}, "1", "[Procedimiento:Tulva:TreeApp] Controles, linea 13"}},
    {"no switch", [] { WOX71::LEERSPR("RRHH", "KOPRE"); }, {"LEERSPR", {"RRHH", "KOPRE"}, "", "sin regla que lo permita"}},
    {"rule", [] { WOX71::LEERSCC("RRHH", "Tulva:TreeApp", "?Button7", "EVAL"); },
     {"LEERSCC", {"RRHH", "Tulva:TreeApp", "?Button7", "EVAL"}, "1D",
      "[Procedimiento:Tulva:TreeApp] Regla.EVAL.?Button7, linea 14"}},
    {"no rule", [] { WOX71::LEERSCC("RRHH", "Tulva:TreeApp", "?Button9", "EVAL"); },
     {"LEERSCC", {"RRHH", "Tulva:TreeApp", "?Button9", "EVAL"}, "", "sin regla que lo permita"}},
};

class TraceCases : public TraceTest, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(TraceCases, TellsTheAnswerAndTheLineThatGaveIt) {
  Start(ExamplePolicy);
  // Made after Start, so that the log holds just the question asked below.
  TraceLog log;
  GetParam().ask();
  const auto entries = log.Entries();
  // Stops the test when the count is wrong, since the checks below read entries[0].
  ASSERT_EQ(entries.size(), 1u) << GetParam().what;
  const WOX71::TraceEntry& expected = GetParam().expected;
  EXPECT_EQ(entries[0].operation, expected.operation);
  EXPECT_EQ(entries[0].arguments, expected.arguments);
  EXPECT_EQ(entries[0].answer, expected.answer);
  EXPECT_EQ(entries[0].reason, expected.reason);
  EXPECT_EQ(log.Threads(), std::vector<std::thread::id>{std::this_thread::get_id()});
}

INSTANTIATE_TEST_SUITE_P(Questions, TraceCases, ::testing::ValuesIn(Cases));

TEST_F(TraceTest, UnderABadPolicyTheReasonNamesTheFileAndTheLine) {
  Start(std::string(ExamplePolicy) + "[Usuario:LTORRES]\nGrupo=EVAL\nAplicacion=RRHH\nDerechos=9\n");
  TraceLog log;
  // The unchanged example policy answers 1 to this same question; the faulty section of another
  // user is enough to turn it into 0.
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0);
  const auto entries = log.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].answer, "0");
  EXPECT_THAT(entries[0].reason, StartsWith("politica invalida: " + PolicyFile().string() + ", linea 22:"));
  EXPECT_THAT(entries[0].reason, HasSubstr("Derechos"));
}

TEST_F(TraceTest, AStoppedServiceSaysSoAndNoTraceIsHeardOnceItIsCleared) {
  Start(ExamplePolicy);
  // Questions asked after this are still traced: the answer is a refusal and the reason tells that
  // the service is stopped.
  WOX71::KILL();
  {
    TraceLog log;
    EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0);
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_THAT(entries[0].reason, HasSubstr("servicio detenido"));
  }
  // The log is gone and the trace cleared: asking again must not reach it.
  EXPECT_EQ(WOX71::LEERSPR("RRHH", "Tulva:TreeApp"), "");
}

TEST_F(TraceTest, ASinkThatThrowsDoesNotChangeTheAnswer) {
  Start(ExamplePolicy);
  // The exception must not reach the asker or turn the answer into a refusal; under the example
  // policy KOPRE is allowed, so 1 is expected.
  WOX71::SetTrace([](const WOX71::TraceEntry&) { throw std::runtime_error("lleno"); });
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 1);
}

TEST_F(TraceTest, EachThreadHearsItsOwnQuestions) {
  Start(ExamplePolicy);
  TraceLog log;
  constexpr int Threads = 4;
  constexpr int Questions = 50;
  std::vector<std::thread> askers;
  // Sized before the threads start: each one writes its own element and the vector never grows
  // under them.
  std::vector<std::thread::id> ids(Threads);
  for (int t = 0; t < Threads; ++t) {
    askers.emplace_back([t, &ids] {
      ids[t] = std::this_thread::get_id();
      // The thread's number travels in the third argument, T0 to T3, so that each entry tells who
      // asked. The answers do not matter here.
      for (int q = 0; q < Questions; ++q) WOX71::O_VERIFI("JPEREZ", "RRHH", "T" + std::to_string(t));
    });
  }
  // Once all have been joined, ids can be read without a lock and no more entries arrive.
  for (auto& asker : askers) asker.join();
  const auto entries = log.Entries();
  const auto threads = log.Threads();
  // 4 threads with 50 questions each give 200 entries, none lost or doubled.
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(Threads * Questions));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Takes the digit after the T: "T2" gives '2' - '0' = 2. A single digit is read, so Threads
    // must not go above 10.
    const int t = entries[i].arguments.at(2)[1] - '0';
    EXPECT_EQ(threads[i], ids[t]) << i;
  }
}

}  // namespace
}  // namespace security_service::testing
