/*
 * Checks how ErrorClass spreads one error over a message box, a log line and an ErrorStatusClass,
 * and how registered secrets are masked in all three. The fixture captures log lines in memory and
 * scripts the answers of a headless display, so no test waits for a user. The secret registry is
 * shared by the whole process, which is why the tests use distinct secret texts. The last tests
 * cover the default log sink and use from several threads.
 */
#include "classlib/error_class.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "classlib/error_status_class.h"
#include "runtime/display.h"
#include "runtime/headless_display.h"
#include "runtime/secrets.h"
#include "testsupport/headless.h"

namespace {

// An error manager whose log lines are kept, and a headless display that the test scripts.
class ErrorFixture : public testsupport::HeadlessDisplayTest {
 protected:
  void SetUp() override {
    // Replaces the default sink, so lines land in lines_ instead of on standard error. The mutex
    // guards them against a sink called from another thread.
    errors_.SetLog([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

  ErrorClass errors_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Without a name, the log prefix becomes "-: " and the caption is plain "Error".
struct NameCase {
  std::optional<std::string> name;
  std::string logPrefix;
  std::string caption;
};

TEST_F(ErrorFixture, ThrowShowsOneBoxAndLogsOneLineUnderTheProcedureName) {
  const NameCase cases[] = {{"Tulva001", "Tulva001: ", "Error - Tulva001"}, {std::nullopt, "-: ", "Error"}};
  ErrorStatusClass status;
  errors_.Init(&status);
  // The display keeps its messages across both cases, so the expected count rises to 1 and then 2,
  // whereas lines_ is cleared each round.
  std::size_t boxes = 0;
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.caption);
    lines_.clear();
    // Set first so that the case without a name proves that an old name is really dropped.
    errors_.SetProcedureName("Earlier");
    errors_.SetProcedureName(c.name);
    EXPECT_EQ(errors_.ProcedureName(), c.name.value_or(""));

    // The answer must be queued before Throw, which asks for it while showing the box.
    display->ScriptAnswer(rt::Button::Ok);
    EXPECT_NO_THROW(errors_.Throw("No se pudo abrir el archivo"));

    const auto messages = display->Messages();
    ASSERT_EQ(messages.size(), ++boxes);
    EXPECT_EQ(messages.back().text, "No se pudo abrir el archivo");
    EXPECT_EQ(messages.back().caption, c.caption);
    EXPECT_EQ(messages.back().icon, rt::Icon::Hand);
    EXPECT_EQ(messages.back().buttons, rt::Button::Ok);
    EXPECT_EQ(Lines(), std::vector<std::string>{c.logPrefix + "No se pudo abrir el archivo"});
    EXPECT_EQ(status.Code(), 1);
    EXPECT_EQ(status.Message(), "No se pudo abrir el archivo");
  }
  // Both boxes found their scripted answer.
  EXPECT_TRUE(display->Unanswered().empty());
}

TEST_F(ErrorFixture, ReportOnlyLogs) {
  errors_.SetProcedureName("Tulva002");
  errors_.Report("aviso");
  EXPECT_EQ(Lines(), std::vector<std::string>{"Tulva002: aviso"});
  EXPECT_TRUE(display->Messages().empty());
}

// Each pass must log two lines: the error itself, then the note that the box could not be shown.
TEST_F(ErrorFixture, ThrowWithNoOneToAnswerLogsThatTheBoxWasGivenUp) {
  // No answer scripted, then no display at all: both must be survived.
  for (const bool withDisplay : {true, false}) {
    SCOPED_TRACE(withDisplay ? "headless display without script" : "no display");
    lines_.clear();
    if (!withDisplay) rt::SetDisplay(nullptr);
    EXPECT_NO_THROW(errors_.Throw("fallo"));
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "-: fallo");
    EXPECT_NE(lines[1].find("no se pudo mostrar el mensaje"), std::string::npos) << lines[1];
  }
  // Only the first pass reached the headless display; the second had none, so one unanswered box
  // is recorded, not two.
  EXPECT_EQ(display->Unanswered().size(), 1u);
}

// A single line also proves that no box was attempted, since a failed attempt would add a second
// one.
TEST_F(ErrorFixture, NonInteractiveThrowShowsNoBox) {
  errors_.SetInteractive(false);
  errors_.Throw("fallo");
  EXPECT_EQ(Lines(), std::vector<std::string>{"-: fallo"});
  EXPECT_TRUE(display->Messages().empty());
}

// After Clear the status is back at code 0. If Kill left the manager connected, the second Throw
// would set it to 1 again.
TEST_F(ErrorFixture, KillForgetsTheStatusHolder) {
  ErrorStatusClass status;
  errors_.Init(&status);
  EXPECT_EQ(errors_.Status(), &status);
  errors_.SetInteractive(false);
  errors_.Throw("first");
  EXPECT_EQ(status.Code(), 1);
  status.Clear();
  errors_.Kill();
  EXPECT_EQ(errors_.Status(), nullptr);
  errors_.Throw("second");
  EXPECT_EQ(status.Code(), 0);
  EXPECT_EQ(status.Message(), "");
}

// Puts the secret into the procedure name, the message and the reported line, so that each output
// has something to mask.
TEST_F(ErrorFixture, RegisteredSecretNeverReachesBoxCaptionLogOrStatus) {
  const std::string secret = "Pw#7781-k";
  ErrorClass::AddSecret(secret);
  ErrorStatusClass status;
  errors_.Init(&status);
  errors_.SetProcedureName("Login " + secret);
  display->ScriptAnswer(rt::Button::Ok);
  errors_.Throw("clave " + secret + " rechazada");
  errors_.Report("otra vez " + secret);
  rt::SetDisplay(nullptr);
  errors_.Throw(secret);  // the given-up line too

  const auto messages = display->Messages();
  // Only the first Throw had a display, so there is one box.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "clave **** rechazada");
  EXPECT_EQ(messages[0].caption, "Error - Login ****");
  const auto lines = Lines();
  // Four lines: one from the first Throw, one from Report, and two from the last Throw, which also
  // logs that its box was given up.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Login ****: clave **** rechazada");
  for (const auto& line : lines) EXPECT_EQ(line.find(secret), std::string::npos) << line;
  EXPECT_EQ(status.Message().find(secret), std::string::npos);
}

// Matches may touch or overlap. In "zq9zq9lon" the long secret does not fit, so two separate "zq9"
// give eight asterisks. In "[Ab3xYY]", "Ab3x" and "3xYY" share "3x" and merge into one mask. In
// "zzq9q9" only the middle "zq9" goes; the text is not searched again after masking.
TEST(ErrorRedact, HidesEveryOccurrenceLongestFirst) {
  ErrorClass::AddSecret("");  // ignored: it would match everywhere
  ErrorClass::AddSecret("zq9");
  ErrorClass::AddSecret("zq9zq9long");
  ErrorClass::AddSecret("Ab3x");
  ErrorClass::AddSecret("3xYY");
  struct {
    const char* text;
    const char* expected;
  } const cases[] = {
      {"nothing here", "nothing here"},
      {"", ""},
      {"a zq9 b zq9", "a **** b ****"},
      {"zq9zq9long!", "****!"},         // the longer secret is not cut into pieces by the shorter
      {"zq9zq9lon", "********lon"},     // two whole short ones, side by side
      {"[Ab3xYY]", "[****]"},           // overlapping secrets leave no part of either
      {"zzq9q9", "z****q9"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorClass::Redact(c.text), c.expected) << c.text;
}

// A secret added through either side must be masked by both.
TEST(ErrorRedact, OneRegistryServesTheErrorManagerAndTheRuntime) {
  struct Case {
    void (*add)(std::string);
    std::string secret;
  };
  const Case cases[] = {
      {&ErrorClass::AddSecret, "Gx#Error41"},  // registered with the error manager
      {&rt::AddSecret, "Gx#Runtime41"},        // registered with the runtime
  };
  for (const auto& c : cases) {
    c.add(c.secret);
    EXPECT_EQ(ErrorClass::Redact("clave " + c.secret), "clave ****") << c.secret;
    EXPECT_EQ(rt::MaskSecrets("clave " + c.secret), "clave " + std::string(rt::SecretMask)) << c.secret;
    // Removing it through the runtime also ends masking in the error manager, which shows that
    // there is one list and not two copies.
    rt::RemoveSecret(c.secret);
    EXPECT_EQ(ErrorClass::Redact(c.secret), c.secret);
  }
}

TEST(ErrorLog, DefaultSinkWritesOneLineToStandardError) {
  ErrorClass errors;
  errors.SetProcedureName("Tulva003");
  ::testing::internal::CaptureStderr();
  // Each line-break character becomes one blank, so "\n" gives one and "\r\n" gives two, while "|"
  // stays. The message thus remains a single log line.
  errors.Report("first line|\nsecond\r\nthird");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Tulva003: first line| second  third\n");
}

// All threads share one name, status and sink. The sink has its own mutex for the counter, and a
// non-interactive manager keeps boxes out.
TEST(ErrorThreads, ManyThreadsShareOneManager) {
  ErrorClass errors;
  ErrorStatusClass status;
  errors.Init(&status);
  errors.SetInteractive(false);
  std::mutex mutex;
  std::size_t count = 0;
  errors.SetLog([&](std::string_view line) {
    std::lock_guard lock(mutex);
    EXPECT_EQ(line.find("Th#secret"), std::string_view::npos);
    ++count;
  });
  constexpr int Threads = 4;
  constexpr int Rounds = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < Rounds; ++i) {
        errors.SetProcedureName("P" + std::to_string(t));
        // Registered before the thread's first Throw, so none of its messages can reach the log
        // unmasked.
        if (i == 0) ErrorClass::AddSecret("Th#secret" + std::to_string(t));
        errors.Throw("Th#secret" + std::to_string(t));
        // The name may come from another thread or be empty by now; only the number of lines is
        // checked, not which name they carry.
        errors.Report(errors.ProcedureName());
        if (i % 10 == 0) errors.SetProcedureName();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Every round logs one Throw and one Report: 2 * 4 * 50 = 400 lines, none lost.
  EXPECT_EQ(count, std::size_t{2 * Threads * Rounds});
  EXPECT_EQ(status.Code(), 1);
}

}  // namespace
