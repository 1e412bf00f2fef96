// What the host's end-to-end tests share: the built host run headless against the real modules
// and a policy file, as an integrator runs it (a script in, JSON lines out), and the folder of
// settings and users each test runs on.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <csignal>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "json_schema.h"
#include "users.h"
#include "testsupport/files.h"
#include "testsupport/process.h"
#include "testsupport/scratch.h"
#include "testsupport/users_file.h"
#include "testsupport/wait.h"

namespace host_e2e {

namespace fs = std::filesystem;
using nlohmann::json;

struct Outcome : testsupport::ProgramRun {
  std::vector<json> lines;  // stdout, one JSON object per line

  std::vector<json> Of(const std::string& kind) const {
    std::vector<json> found;
    for (const auto& line : lines) {
      if (line.value("tipo", "") == kind) found.push_back(line);
    }
    return found;
  }
  // The last snapshot written of the window named `name`.
  std::optional<json> LastWindow(const std::string& name) const {
    std::optional<json> last;
    for (const auto& line : Of("ventana")) {
      if (line["nombre"] == name) last = line;
    }
    return last;
  }
};

inline const json* ControlOf(const json& window, const std::string& name) {
  for (const auto& control : window["controles"]) {
    if (control["nombre"] == name) return &control;
  }
  return nullptr;
}

// What a test's `meanwhile` read of the host's standard output, to be put back before the rest.
inline std::string& Consumed() {
  static std::string consumed;
  return consumed;
}

// Reads the host's output, keeping it for the outcome, until it holds `text` or ends; false then.
inline bool ReadUntil(int out, const std::string& text) {
  std::string& consumed = Consumed();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (consumed.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{out, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1) return false;
    char block[4096];
    const auto got = ::read(out, block, sizeof block);
    if (got <= 0) return false;
    consumed.append(block, static_cast<std::size_t>(got));
  }
  return true;
}

// What the host and what it starts (KoPRE.exe) read to find a screen; a test that wants one says
// so in its own environment.
inline bool NamesAScreenOrAPassword(const std::string& entry) {
  for (const char* name : {"TULVA_PASSWORD=", "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}) {
    if (entry.rfind(name, 0) == 0) return true;
  }
  return false;
}

// Runs the host with `arguments`, the password in the environment when given, and waits for its
// end within a bound; a host still running then is killed and the test fails. The host runs
// without a screen, whatever the test's own environment holds, unless `extraEnvironment` names one.
inline Outcome RunHost(const std::vector<std::string>& arguments, const std::optional<std::string>& password,
                const testsupport::ProgramInput& with = {}, const std::vector<std::string>& extraEnvironment = {}) {
  std::vector<std::string> env;
  for (auto& e : testsupport::CurrentEnvironment()) {
    if (!NamesAScreenOrAPassword(e)) env.push_back(std::move(e));
  }
  if (password) env.push_back("TULVA_PASSWORD=" + *password);
  env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
  Consumed().clear();
  Outcome outcome;
  static_cast<testsupport::ProgramRun&>(outcome) = testsupport::RunProgram(HOST_PROGRAM, arguments, std::move(env), with);
  // What the test read of standard output while the host ran comes first.
  if (with.meanwhile) outcome.out = Consumed() + outcome.out;
  static const auto schema = host::testing::JsonSchema::Load(HOST_SCHEMA);
  for (const auto& line : testsupport::Lines(outcome.out)) {
    try {
      outcome.lines.push_back(json::parse(line));
    } catch (const json::exception&) {
      ADD_FAILURE() << "not a JSON line: " << line;
      continue;
    }
    // Every line follows the published schema, and the lines are numbered 1, 2, ... as written.
    const auto problems = schema.Problems(outcome.lines.back());
    EXPECT_TRUE(problems.empty()) << line << "\n" << (problems.empty() ? "" : problems.front());
    EXPECT_EQ(outcome.lines.back().value("n", 0L), static_cast<long>(outcome.lines.size())) << line;
  }
  return outcome;
}

// A script whose every line changes the menu, long enough that its output fills any pipe: a host
// whose output is not read waits at its first lines.
inline constexpr int LongLines = 400;
inline std::string LongScript(int lines) {
  std::string script;
  for (int i = 0; i < lines; ++i) script += i % 2 == 0 ? "resaltar ?List1 2\n" : "resaltar ?List1 1\n";
  return script + "cerrar\n";
}

// The demonstration settings and policy, with a users file of this test's own passwords.
class HostRun : public testing::Test {
 public:
  static constexpr const char* AnaPassword = "Ana-h5-secreta";
  static constexpr const char* LuisPassword = "Luis-h5-secreta";


 protected:
  void SetUp() override {
    for (const char* file : {"suite.ini", "seguridad.ini"}) {
      fs::copy_file(fs::path(HOST_SETTINGS_SOURCE) / file, folder_ / file);
    }
    testsupport::WriteUsersFile(folder_ / "usuarios.txt",
                                {{"ana", AnaPassword, "ADM", "ACME"}, {"luis", LuisPassword, "EVA", "ACME"}});
  }

  // The arguments of a headless run of the folder's `script` ("-": standard input) as `user`, on
  // the folder's settings, and then `extra`.
  std::vector<std::string> Headless(const std::string& script, const std::string& user,
                                    const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> args{"--headless", "--script", script == "-" ? script : (folder_ / script).string(),
                                  "--settings", (folder_ / "suite.ini").string(), "--user", user};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  Outcome Script(const std::string& user, const std::string& script, std::vector<std::string> extra = {}) {
    testsupport::WriteFile(folder_ / "guion.txt", script);
    auto outcome = RunHost(Headless("guion.txt", user, extra), user == "luis" ? LuisPassword : AnaPassword);
    for (const char* secret : {AnaPassword, LuisPassword}) {
      EXPECT_EQ(outcome.out.find(secret), std::string::npos) << "the password is in the output";
      EXPECT_EQ(outcome.err.find(secret), std::string::npos) << "the password is on standard error";
    }
    return outcome;
  }

  // ana's run of a long script, with `meanwhile` done while the host runs.
  Outcome LongRun(std::function<void(pid_t host, int out)> meanwhile) {
    testsupport::WriteFile(folder_ / "largo.txt", LongScript(LongLines));
    return RunHost(Headless("largo.txt", "ana"), std::string(AnaPassword), {.meanwhile = std::move(meanwhile)});
  }

  testsupport::ScratchFolder scratch_{"h5-anfitrion"};
  const fs::path folder_ = scratch_.Path();
};

// The menu as it stands after each line of the run (the first: before the first line), and after
// the end of the script with `andTheEnd`.
inline std::vector<json> MenuAfterEachLine(const Outcome& outcome, bool andTheEnd = false) {
  std::vector<json> after;
  std::optional<json> menu;
  for (const auto& line : outcome.lines) {
    if ((line["tipo"] == "paso" || (andTheEnd && line["tipo"] == "fin")) && menu) after.push_back(*menu);
    if (line["tipo"] == "ventana" && line["nombre"] == "Tulva001") menu = line;
  }
  return after;
}

// Waits, within a bound, until the host has written its first line: it runs the script then.
inline void WaitForFirstLine(int out) {
  pollfd ready{out, POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 20000), 1) << "the host wrote no line within 20 s";
}

}  // namespace host_e2e
