// Runs the built program without a display, as a terminal user would.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/process.h"
#include "testsupport/scratch.h"

namespace {

// No DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM.
testsupport::ProgramRun RunWithoutDisplay(const std::vector<std::string>& arguments) {
  return testsupport::RunProgram(KOPRE_PROGRAM, arguments, {"PATH=/usr/bin:/bin"});
}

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

// A machine without the desktop package has the program but not its window module: with a
// screen, it prints as it does without one, and never tries the screen.
TEST(WithoutWindowModule, PrintsEvenWithAScreen) {
  testsupport::ScratchFolder scratch("kopre");
  const auto copy = scratch / "KoPRE.exe";
  std::filesystem::copy_file(KOPRE_PROGRAM, copy);
  ASSERT_FALSE(std::filesystem::exists(scratch / "libkopre-ventana.so"));
  const auto outcome = testsupport::RunProgram(copy, {"ana,Clave-Muy-Secreta,S,ADM,ACME"},
                                               {"PATH=/usr/bin:/bin", "DISPLAY=:4321"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("  Usuario: ana\n  Paso: S\n  Grupo: ADM\n  Compania: ACME\n"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.out.find("Clave-Muy-Secreta"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.err, "");
}

}  // namespace
