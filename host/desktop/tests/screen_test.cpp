#include "screen.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "testsupport/scratch.h"

namespace {

TEST(Screen, TheMessageIsOneLineAndNamesBothModesWithoutAScreen) {
  const std::string message(host::desktop::NoScreenMessage);
  EXPECT_EQ(message.find('\n'), std::string::npos);
  EXPECT_NE(message.find("--terminal"), std::string::npos) << message;
  EXPECT_NE(message.find("--headless --script GUION"), std::string::npos) << message;
}

// Installed, the icon is the launcher's under <prefix>/share; in the build tree, the copy beside
// the host; the installed one first when both are there.
TEST(Screen, TheWindowsIconIsTheLaunchersOwn) {
  testsupport::ScratchFolder prefix("icono");
  const auto bin = prefix / "bin";
  const auto installed = prefix / "share/icons/hicolor/scalable/apps/evaluacion.svg";
  std::filesystem::create_directories(bin);
  EXPECT_EQ(host::desktop::IconFile(bin), std::filesystem::path());
  std::ofstream(bin / "evaluacion.svg") << "<svg/>";
  EXPECT_EQ(host::desktop::IconFile(bin), bin / "evaluacion.svg");
  std::filesystem::create_directories(installed.parent_path());
  std::ofstream(installed) << "<svg/>";
  EXPECT_EQ(host::desktop::IconFile(bin), installed);
  EXPECT_STREQ(host::desktop::DesktopFileName, "evaluacion");
}

}  // namespace
