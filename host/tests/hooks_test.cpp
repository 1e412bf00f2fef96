// The host's headless run inside this process with the module loaded: every hook on the runtime's
// faults hears a procedure that throws, the host's as well as the module's.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "headless.h"
#include "host/session.h"
#include "runtime/secrets.h"
#include "runtime/threads.h"
#include "users.h"
#include "testsupport/scratch.h"
#include "testsupport/users_file.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

void Throws(const rt::ProcedureParams&) { throw std::runtime_error("el calculo se detuvo"); }

class HostHooks : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* file : {"suite.ini", "seguridad.ini"}) {
      fs::copy_file(fs::path(HOST_SETTINGS_SOURCE) / file, folder_ / file);
    }
    testsupport::WriteUsersFile(folder_ / "usuarios.txt", {{"ana", password_, "ADM", "ACME"}});
  }
  void TearDown() override { rt::RemoveSecret(password_); }

  testsupport::ScratchFolder scratch_{"h17-ganchos"};
  const fs::path folder_ = scratch_.Path();
  const std::string password_ = "Ana-h17-secreta";
};

TEST_F(HostHooks, AThrowingProcedureGivesTheHostsFaultLineAndTheModulesLogLine) {
  host::Options options;
  options.settings = folder_ / "suite.ini";
  options.modules = fs::path(HOST_PROGRAM).parent_path();
  host::Session session(options);
  std::string typed = password_;
  ASSERT_EQ(session.Login("ana", typed), std::nullopt);

  std::ostringstream out;
  const host::HeadlessOptions headless;
  rt::ThreadNumber thread = 0;
  {
    host::HeadlessRun run(session, headless, out);
    ASSERT_EQ(run.Begin(), std::nullopt) << out.str();
    thread = rt::Start(&Throws, 25000);
    ASSERT_NE(thread, 0);
    ASSERT_TRUE(rt::WaitForEnd(thread, 10s)) << "the throwing procedure's thread has not ended";
    run.End();
  }

  // The fault and the log, in the order the run wrote them: the host subscribed before the module
  // was loaded.
  std::vector<json> heard;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    auto parsed = json::parse(line);
    const auto kind = parsed.value("tipo", "");
    if (kind == "fallo" || kind == "registro") {
      parsed.erase("n");
      heard.push_back(parsed);
    }
  }
  const std::vector<json> expected = {
      {{"tipo", "fallo"}, {"hilo", thread}, {"texto", "el calculo se detuvo"}},
      {{"tipo", "registro"},
       {"texto", "-: El hilo " + std::to_string(thread) + " termino por una excepcion: el calculo se detuvo"}},
  };
  EXPECT_EQ(heard, expected) << out.str();
}

}  // namespace
