// The end of a session: a procedure's thread that is still running when the host shuts down makes
// the run a failure (exit 70), even though the menu has ended with a response of its own.
#include "host/session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "runtime/display.h"
#include "runtime/headless_display.h"
#include "runtime/threads.h"

namespace {

namespace fs = std::filesystem;
constexpr auto Patience = std::chrono::seconds(10);

TEST(SessionFinish, AProcedureThreadLeftRunningMakesTheRunFail) {
  const fs::path folder = fs::temp_directory_path() / ("h5-fin-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const char* file : {"suite.ini", "seguridad.ini", "usuarios.txt"}) {
    fs::copy_file(fs::path(HOST_SETTINGS_SOURCE) / file, folder / file);
  }
  auto display = std::make_shared<rt::HeadlessDisplay>();
  rt::SetDisplay(display);
  host::Options options;
  options.settings = folder / "suite.ini";
  host::Session session(options);
  std::string password = "demo";  // the demonstration user's
  ASSERT_EQ(session.Login("ana", password), std::nullopt);
  session.Load();
  const rt::ThreadNumber menu = session.StartMenu();

  // The menu ends with its own response: closed by its user.
  const auto shot = display->WaitFor([&](const rt::WindowSnapshot& w) { return w.thread == menu; },
                                     std::chrono::milliseconds(Patience));
  ASSERT_TRUE(shot) << "el menu no abrio su ventana";
  display->Close(shot->id);
  ASSERT_TRUE(rt::WaitForEnd(menu, Patience)) << "el menu no termino";
  ASSERT_TRUE(session.MenuResponse().has_value());
  EXPECT_LT(*session.MenuResponse(), 64);

  // A procedure's thread that takes no notice of the shutdown, until the test lets it go.
  std::promise<void> release;
  auto released = release.get_future().share();
  const rt::ThreadNumber procedure =
      rt::Start([released] { released.wait_for(Patience); }, 25000, "DUNF:BRWHEPA");
  ASSERT_NE(procedure, 0);

  EXPECT_EQ(session.Finish(std::chrono::milliseconds(200)), 70);

  release.set_value();
  EXPECT_TRUE(rt::WaitForEnd(procedure, Patience)) << "el hilo del procedimiento no termino";
  rt::SetDisplay(nullptr);
  fs::remove_all(folder);
}

}  // namespace
