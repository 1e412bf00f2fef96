// Nothing grows with use: the headless run of the real module launches an option and closes its
// window over and over; the threads the option windows had are gone within a bound, and the heap
// that the run keeps does not grow with the number of launches.
#include <dirent.h>
#include <malloc.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <streambuf>
#include <string>
#include <variant>
#include <vector>

#include "headless.h"
#include "host/session.h"
#include "runtime/secrets.h"
#include "runtime/threads.h"
#include "script.h"
#include "testsupport/scratch.h"
#include "testsupport/users_file.h"
#include "testsupport/wait.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The threads of the process as the kernel counts them.
int Tasks() {
  int count = 0;
  DIR* folder = ::opendir("/proc/self/task");
  if (folder == nullptr) return -1;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(folder);
  return count;
}

std::size_t HeapInUse() { return mallinfo2().uordblks; }

class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::vector<host::script::Step> Steps(const std::string& text) {
  auto parsed = host::script::Parse(text);
  if (std::holds_alternative<host::script::Error>(parsed)) return {};
  return std::get<std::vector<host::script::Step>>(parsed);
}

class Growth : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* file : {"suite.ini", "seguridad.ini"}) {
      fs::copy_file(fs::path(HOST_SETTINGS_SOURCE) / file, folder_ / file);
    }
    testsupport::WriteUsersFile(folder_ / "usuarios.txt", {{"ana", password_, "ADM", "ACME"}});
  }
  void TearDown() override { rt::RemoveSecret(password_); }

  testsupport::ScratchFolder scratch_{"i27-crecimiento"};
  const fs::path folder_ = scratch_.Path();
  const std::string password_ = "Ana-i27-secreta";
};

// One launch of "Planes de Accion" from the menu and back: its thread ends with its window.
const char* const LaunchAndClose =
    "elegir ?List1 \"Planes de Accion\"\nventana \"DUNF:SLCHEPA\"\npulsar ?Cerrar\nventana Tulva001\n";

TEST_F(Growth, LaunchedThreadsEndAndTheHeapStaysFlat) {
  host::Options options;
  options.settings = folder_ / "suite.ini";
  options.modules = fs::path(HOST_PROGRAM).parent_path();
  host::Session session(options);
  std::string typed = password_;
  ASSERT_EQ(session.Login("ana", typed), std::nullopt);

  NullBuffer sink;
  std::ostream out(&sink);
  const host::HeadlessOptions headless;
  host::HeadlessRun run(session, headless, out);
  ASSERT_EQ(run.Begin(), std::nullopt);
  const auto opened = Steps("ventana Tulva001\n");
  const auto launch = Steps(LaunchAndClose);
  ASSERT_FALSE(launch.empty());
  for (const auto& step : opened) ASSERT_EQ(run.Do(step), std::nullopt);
  const auto launches = [&](int times) {
    for (int i = 0; i < times; ++i) {
      for (const auto& step : launch) {
        if (auto code = run.Do(step)) return *code;
      }
    }
    return 0;
  };

  // Warmed up: the run's tables, the module's and the allocator's have their working size.
  ASSERT_EQ(launches(200), 0);
  const int threadsBefore = Tasks();
  const std::size_t heapBefore = HeapInUse();
  constexpr int Rounds = 2000;
  ASSERT_EQ(launches(Rounds), 0);
  // A thread's record ends just before the thread itself; the kernel's count follows within a bound.
  EXPECT_TRUE(testsupport::Eventually([&] { return Tasks() <= threadsBefore; },
                                      "the threads of the closed option windows to end, back to " +
                                          std::to_string(threadsBefore)))
      << Tasks() << " threads now";
  const std::size_t heapAfter = HeapInUse();
  // A record kept per launch (a set's node is 48 bytes with the allocator's header) grows the heap
  // by 96 kB over these rounds; what the allocator's bins and the tables' sizes move stays under 16.
  EXPECT_LT(heapAfter, heapBefore + 8 * Rounds)
      << "the heap grew from " << heapBefore << " to " << heapAfter << " bytes over " << Rounds << " launches";
  run.End();
}

}  // namespace
