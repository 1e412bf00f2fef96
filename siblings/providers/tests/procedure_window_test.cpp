// The started procedures: each opens its own window on the thread it was started on, shows what it
// received, and ends its thread when the user closes the window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "runtime/threads.h"
#include "started_procedures.h"
#include "testsupport/headless.h"

namespace {

using namespace std::chrono_literals;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::Matcher;
using testing::Not;

constexpr std::size_t StackBytes = 25000;
// Bounds the waits for a thread's end, so a procedure that does not return fails its expectation
// instead of holding up the run.
constexpr auto EndTimeout = 10s;

// The label ends the test's name, so it must be unique among the cases and hold only letters,
// digits and underscores.
struct ParamsCase {
  std::string label;
  rt::ProcedureParams params;
  std::vector<std::string> lines;  // what the window shows of them
};

// An absent parameter and an empty one are different: std::nullopt gives no line, an empty string
// gives a line with empty quotes. So one_empty passes two entries and expects one line, and
// passing nothing at all expects "Sin parametros".
const std::vector<ParamsCase>& ParamsCases() {
  static const std::vector<ParamsCase> cases{
      {"none", {}, {"Sin parametros"}},
      {"one_empty", {std::string(), std::nullopt}, {"Parametro 1: \"\""}},
      {"empty_and_C", {std::string(), std::string("C")}, {"Parametro 1: \"\"", "Parametro 2: \"C\""}},
  };
  return cases;
}

struct WindowCase {
  StartedProcedure started;
  ParamsCase params;
};

// googletest finds this by the argument's type and prints it for a failing case, in place of a
// dump of the struct's bytes.
void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.started.name << " " << c.params.label; }

// Crosses the started procedures with the parameter sets, so a procedure added to the suite's list
// is tested with all three without a change here.
std::vector<WindowCase> WindowCases() {
  std::vector<WindowCase> cases;
  for (const auto& started : StartedProcedures()) {
    for (const auto& params : ParamsCases()) cases.push_back({started, params});
  }
  return cases;
}

// The texts of the window's labels, top to bottom as prepared.
std::vector<std::string> Labels(const rt::WindowSnapshot& window) {
  std::vector<std::string> texts;
  for (const auto& control : window.controls) {
    // Buttons and other kinds of control are passed over, so an expected list names the text
    // controls alone.
    if (control.layout.kind == rt::ControlKind::Text) texts.push_back(control.text);
  }
  return texts;
}

// Gives the number of the first button with exactly this text. 0 stands for no such button, so
// callers must rule it out before using the number.
rt::FieldNo ButtonCalled(const rt::WindowSnapshot& window, const std::string& text) {
  for (const auto& control : window.controls) {
    if (control.layout.kind == rt::ControlKind::Button && control.text == text) return control.layout.no;
  }
  return 0;
}

class ProcedureWindowTest : public testsupport::WithHeadlessDisplay<testing::TestWithParam<WindowCase>> {};

TEST_P(ProcedureWindowTest, ShowsWhatItReceivedOnItsOwnThreadUntilClosed) {
  const auto& [started, params] = GetParam();
  // No caption is passed, so the window is awaited under the exported name alone.
  const rt::ThreadNumber thread = rt::Start(started.procedure, StackBytes, params.params);
  ASSERT_NE(thread, 0);

  const auto window = display->WaitForCaption(started.name);
  ASSERT_TRUE(window) << "no window captioned " << started.name;
  EXPECT_EQ(window->thread, thread);
  EXPECT_NE(window->thread, rt::ThisThread());

  // The description comes first, then the parameters.
  std::vector<Matcher<std::string>> expected{Not(IsEmpty())};
  // ElementsAreArray checks count and order as well as text. For empty_and_C the window must have
  // exactly three texts: a description that is not empty, then Parametro 1: "", then Parametro 2:
  // "C".
  for (const auto& line : params.lines) expected.emplace_back(line);
  EXPECT_THAT(Labels(*window), ElementsAreArray(expected));
  EXPECT_NE(ButtonCalled(*window, "Cerrar"), 0);

  display->Close(window->id);
  EXPECT_TRUE(rt::WaitForEnd(thread, EndTimeout));
  EXPECT_FALSE(display->IsOpen(window->id));
}

INSTANTIATE_TEST_SUITE_P(EveryProcedure, ProcedureWindowTest, testing::ValuesIn(WindowCases()),
                         [](const testing::TestParamInfo<WindowCase>& info) {
                           // A test name may not hold a colon, so "DUNF:SLCHEVE" with the label
                           // none becomes "DUNF_SLCHEVE_none".
                           return TestName(info.param.started.name) + "_" + info.param.params.label;
                         });

// A suite of its own because its parameter is the procedure alone: the button is tried once per
// procedure, not once per parameter set.
class CloseButtonTest : public testsupport::WithHeadlessDisplay<testing::TestWithParam<StartedProcedure>> {};

TEST_P(CloseButtonTest, CerrarEndsTheProcedure) {
  const auto& started = GetParam();
  const rt::ThreadNumber thread = rt::Start(started.procedure, StackBytes, {std::string("C"), std::nullopt});
  ASSERT_NE(thread, 0);
  const auto window = display->WaitForCaption(started.name);
  ASSERT_TRUE(window);
  const rt::FieldNo close = ButtonCalled(*window, "Cerrar");
  // An assertion, not an expectation: without the button there is no field number to press below.
  ASSERT_NE(close, 0);

  display->Press(window->id, close);
  EXPECT_TRUE(display->WaitForClosed(window->id));
  EXPECT_TRUE(rt::WaitForEnd(thread, EndTimeout));
}

INSTANTIATE_TEST_SUITE_P(EveryProcedure, CloseButtonTest, testing::ValuesIn(StartedProcedures()),
                         [](const testing::TestParamInfo<StartedProcedure>& info) { return TestName(info.param.name); });

using ProceduresTogetherTest = testsupport::WithHeadlessDisplay<>;

// Each procedure's window is its own: closing one leaves the other running.
TEST_F(ProceduresTogetherTest, TwoAtOnceKeepTheirOwnWindowsAndParameters) {
  // The same procedure is started twice, so only the thread and the parameter can tell the two
  // windows apart.
  const rt::ThreadNumber first = rt::Start(&DUNF::SLCHEVE, StackBytes, {std::string("A"), std::nullopt});
  const rt::ThreadNumber second = rt::Start(&DUNF::SLCHEVE, StackBytes, {std::string("B"), std::nullopt});
  ASSERT_NE(first, 0);
  ASSERT_NE(second, 0);
  const auto shows = [](rt::ThreadNumber thread, const std::string& line) {
    // Thread and line are captured by value because this predicate is returned and runs after the
    // outer call's arguments are gone.
    return [thread, line](const rt::WindowSnapshot& window) {
      const auto labels = Labels(window);
      return window.thread == thread && std::find(labels.begin(), labels.end(), line) != labels.end();
    };
  };
  const auto firstWindow = display->WaitFor(shows(first, "Parametro 1: \"A\""));
  const auto secondWindow = display->WaitFor(shows(second, "Parametro 1: \"B\""));
  ASSERT_TRUE(firstWindow);
  ASSERT_TRUE(secondWindow);
  EXPECT_NE(firstWindow->id, secondWindow->id);

  display->Close(firstWindow->id);
  // The first thread must have ended before the second is looked at; checked earlier, the second
  // could still be running merely because the close had not taken effect yet.
  EXPECT_TRUE(rt::WaitForEnd(first, EndTimeout));
  EXPECT_TRUE(rt::IsRunning(second));
  EXPECT_TRUE(display->IsOpen(secondWindow->id));

  display->Close(secondWindow->id);
  EXPECT_TRUE(rt::WaitForEnd(second, EndTimeout));
}

// Started by a caption (a menu row's text), the window says it first, the exported name beside it.
TEST_F(ProceduresTogetherTest, AWindowStartedByACaptionShowsItWithTheNameBeside) {
  const rt::ThreadNumber chosen = rt::Start(&DUNF::BRWHEPA, StackBytes, {std::string()}, "Plan de Accion");
  ASSERT_NE(chosen, 0);
  const auto window = display->WaitForCaption("Plan de Accion (DUNF:BRWHEPA)");
  ASSERT_TRUE(window) << "no window captioned with the caption and the name";
  EXPECT_EQ(window->thread, chosen);
  // The caption changes the title only: the description and the parameter line are expected as in
  // a start without one.
  EXPECT_THAT(Labels(*window), ElementsAreArray({"Lista de planes de accion", "Parametro 1: \"\""}));
  display->Close(window->id);
  EXPECT_TRUE(rt::WaitForEnd(chosen, EndTimeout));
}

}  // namespace
