// Runs the built program without a display, as a terminal user would.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/process.h"
#include "testsupport/scratch.h"
#include "testsupport/wait.h"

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

#ifdef KOPRE_WINDOW_MODULE
// With a screen and the window module beside it the program shows its window and prints nothing;
// it ends when asked to (here, SIGTERM once Qt has opened its screen, the offscreen platform).
TEST(WithWindowModule, ShowsTheWindowInsteadOfPrinting) {
  const auto mapped = [](pid_t program) {
    std::ifstream maps("/proc/" + std::to_string(program) + "/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("libqoffscreen.so") != std::string::npos;
  };
  testsupport::ProgramInput with;
  with.meanwhile = [&](pid_t program, int) {
    EXPECT_TRUE(testsupport::Eventually([&] { return mapped(program); }, "KoPRE.exe opening its window on the offscreen platform"));
    std::ifstream commandLine("/proc/" + std::to_string(program) + "/cmdline");
    std::stringstream text;
    text << commandLine.rdbuf();
    EXPECT_EQ(text.str().find("Clave-Muy-Secreta"), std::string::npos) << "the password shows in the process list";
    ::kill(program, SIGTERM);
  };
  const auto outcome = testsupport::RunProgram(KOPRE_PROGRAM, {"ana,Clave-Muy-Secreta,S,ADM,ACME"},
                                               {"PATH=/usr/bin:/bin", "QT_QPA_PLATFORM=offscreen"}, with);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.exitCode, 128 + SIGTERM) << outcome.err;
}
#endif

}  // namespace
