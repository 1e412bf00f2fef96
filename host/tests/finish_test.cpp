// The end of a session: a procedure's thread that is still running when the host shuts down makes
// the run a failure (exit 70), even though the menu has ended with a response of its own. The
// session runs in a process of its own, as the host runs one, and exits with what Finish returns.
#include "host/session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "runtime/display.h"
#include "runtime/headless_display.h"
#include "runtime/threads.h"
#include "testsupport/headless.h"
#include "testsupport/scratch.h"
#include "testsupport/users_file.h"

namespace {

namespace fs = std::filesystem;
constexpr auto Patience = std::chrono::seconds(10);

[[noreturn]] void Stop(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  std::_Exit(1);
}

// Opens the menu as the demonstration user, closes it, leaves a procedure's thread running when
// `leaveOneRunning`, and exits with the code of the session's end.
[[noreturn]] void RunSession(bool leaveOneRunning) {
  // Made on the heap: the run ends in _Exit, which removes nothing.
  auto scratch = std::make_unique<testsupport::ScratchFolder>("h5-fin");
  const fs::path folder = scratch->Path();
  for (const char* file : {"suite.ini", "seguridad.ini"}) {
    fs::copy_file(fs::path(HOST_SETTINGS_SOURCE) / file, folder / file);
  }
  // A users file of the test's own: a copy of the sources' would carry the checkout's mode.
  const std::string secret = "Ana-fin-secreta";
  testsupport::WriteUsersFile(folder / "usuarios.txt", {{"ana", secret, "ADM", "ACME"}});
  const testsupport::HeadlessScreen screen;
  const auto& display = screen.display;
  host::Options options;
  options.settings = folder / "suite.ini";
  host::Session session(options);
  std::string password = secret;
  if (const auto refused = session.Login("ana", password)) Stop(refused->c_str());
  session.Load();
  const rt::ThreadNumber menu = session.StartMenu();

  const auto shot = display->WaitFor([&](const rt::WindowSnapshot& w) { return w.thread == menu; },
                                     std::chrono::milliseconds(Patience));
  if (!shot) Stop("el menu no abrio su ventana");
  display->Close(shot->id);
  if (!rt::WaitForEnd(menu, Patience)) Stop("el menu no termino");
  if (!session.MenuResponse() || *session.MenuResponse() >= 64) Stop("el menu no dejo su respuesta");

  // A procedure's thread that takes no notice of the shutdown.
  std::promise<void> never;
  auto released = never.get_future().share();
  if (leaveOneRunning && rt::Start([released] { released.wait_for(Patience); }, 25000, "DUNF:BRWHEPA") == 0) {
    Stop("no se pudo empezar el hilo del procedimiento");
  }
  const int code = session.Finish(std::chrono::milliseconds(200));
  scratch.reset();
  std::fflush(stderr);
  std::_Exit(code);
}

class SessionFinish : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SessionFinish, AProcedureThreadLeftRunningMakesTheRunFail) {
  EXPECT_EXIT(RunSession(true), testing::ExitedWithCode(70), "");
}

TEST_F(SessionFinish, WithNothingLeftRunningTheRunEndsWithTheMenusResponse) {
  EXPECT_EXIT(RunSession(false), testing::ExitedWithCode(2), "");  // closed: cancelled
}

}  // namespace
