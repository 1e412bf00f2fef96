// Runs the built program without a display, as a terminal user would.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/process.h"

namespace {

// No DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM.
testsupport::ProgramRun RunWithoutDisplay(const std::vector<std::string>& arguments) {
  return testsupport::RunProgram(KOPRE_PROGRAM, arguments, {"PATH=/usr/bin:/bin"});
}

// `shown` holds pieces that must occur somewhere in the output, in no checked order. Their closing
// line break pins the end of the value, so "Paso: \n" matches only an empty step.
struct ProgramCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> shown;
};

class WithoutDisplay : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(WithoutDisplay, PrintsWhoCalledAndEndsWell) {
  const auto& c = GetParam();
  const auto outcome = RunWithoutDisplay(c.arguments);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  for (const auto& line : c.shown) EXPECT_NE(outcome.out.find(line), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.out.find("Clave-Muy-Secreta"), std::string::npos) << outcome.out;
}

// SplitCompany passes two arguments, which the program joins with one blank to "ACME SA". Its step
// is a single blank, so "Paso:  \n" has two: one after the colon and one that is the value. Empty
// passes no arguments at all, and the program must still print its title and labels and end with
// 0.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, WithoutDisplay,
    ::testing::Values(
        ProgramCase{"Full", {"ana,Clave-Muy-Secreta,S,ADM,ACME"},
                    {"Usuario: ana\n", "Paso: S\n", "Grupo: ADM\n", "Compania: ACME\n"}},
        ProgramCase{"SplitCompany", {"luis,Clave-Muy-Secreta, ,EVA,ACME", "SA"},
                    {"Usuario: luis\n", "Paso:  \n", "Grupo: EVA\n", "Compania: ACME SA\n"}},
        ProgramCase{"Missing", {"ana"}, {"Usuario: ana\n", "Paso: \n", "Grupo: \n", "Compania: \n"}},
        ProgramCase{"Empty", {}, {"Modulo de Administracion\n", "Usuario: \n"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
