// The host at a terminal of its own: stops, hang-ups and quits put the terminal back first; a user
// the policy refuses or who cannot read the users file is told so.
#include "host_run.h"
#include "testsupport/job_terminal.h"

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

namespace {

using namespace host_e2e;
namespace fs = std::filesystem;
using nlohmann::json;

// The host at a terminal of its own, as a shell with job control runs it.
class TerminalSession : public testsupport::JobAtTerminal {
 public:
  TerminalSession(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                  std::optional<uid_t> as = std::nullopt)
      : JobAtTerminal(WithHost(arguments), environment, {.as = as}) {}
  // Waits until the host is stopped (or no longer is).
  ::testing::AssertionResult Stopped(bool stopped) {
    return testsupport::Eventually([&] { return JobAtTerminal::Stopped() == stopped; },
                                   stopped ? "the host to stop" : "the host to go on", std::chrono::seconds(20));
  }

 private:
  static std::vector<std::string> WithHost(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{HOST_PROGRAM};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
  }
};

bool Cooked(const termios& settings) { return (settings.c_lflag & ECHO) != 0 && (settings.c_lflag & ICANON) != 0; }

constexpr const char* LeaveScreen = "\033[?1049l";
constexpr const char* EnterScreen = "\033[?1049h";

TEST_F(HostRun, AStopOrAnEndAtTheTerminalPutsTheTerminalBackFirst) {
  std::vector<std::string> environment{"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
                                       "HOME=" + folder_.string()};
  for (const auto& entry : testsupport::CurrentEnvironment()) {
    for (const char* kept : {"ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS=", "TSAN_OPTIONS="}) {
      if (entry.rfind(kept, 0) == 0) environment.push_back(entry);
    }
  }
  TerminalSession terminal({"--terminal", "--settings", (folder_ / "suite.ini").string(), "--user", "ana"}, environment);
  ASSERT_TRUE(terminal.Shows("Usuario [ana]: "));
  terminal.Type("\n");
  ASSERT_TRUE(terminal.Shows("Clave: "));
  ASSERT_TRUE(testsupport::Eventually([&] { return (terminal.Modes().c_lflag & ECHO) == 0; }, "the prompt to turn echo off"));

  // Ctrl+Z at the password's prompt: the terminal echoes while the host is stopped, and not again
  // once it goes on.
  ::kill(terminal.Program(), SIGTSTP);
  ASSERT_TRUE(terminal.Stopped(true));
  EXPECT_TRUE(Cooked(terminal.Modes())) << "stopped at the prompt with the echo off";
  ::kill(terminal.Program(), SIGCONT);
  ASSERT_TRUE(terminal.Stopped(false));
  EXPECT_TRUE(testsupport::Eventually([&] { return (terminal.Modes().c_lflag & ECHO) == 0; },
                                      "the echo to go off again once the host goes on (else the password shows)"));

  terminal.Type(std::string(AnaPassword) + "\n");
  ASSERT_TRUE(terminal.Shows(EnterScreen));
  ASSERT_TRUE(terminal.Shows("Administracion"));
  EXPECT_FALSE(Cooked(terminal.Modes()));

  // Ctrl+Z over the menu: the alternate screen and the mouse are left and the settings are the
  // user's; SIGCONT comes back to the screen and draws it all again.
  const auto beforeStop = terminal.Output().size();
  ::kill(terminal.Program(), SIGTSTP);
  ASSERT_TRUE(terminal.Stopped(true));
  ASSERT_TRUE(terminal.Shows(LeaveScreen, beforeStop));
  EXPECT_TRUE(terminal.Shows("1000l", beforeStop)) << "mouse tracking left on";
  EXPECT_TRUE(Cooked(terminal.Modes())) << "stopped with the terminal raw";
  const auto beforeContinue = terminal.Output().size();
  ::kill(terminal.Program(), SIGCONT);
  ASSERT_TRUE(terminal.Stopped(false));
  ASSERT_TRUE(terminal.Shows(EnterScreen, beforeContinue));
  EXPECT_TRUE(terminal.Shows("Administracion", beforeContinue)) << "the menu is not drawn again";
  EXPECT_TRUE(terminal.Shows("1000h", beforeContinue)) << "mouse tracking not back";
  EXPECT_TRUE(testsupport::Eventually([&] { return !Cooked(terminal.Modes()); }, "the menu's own settings again"));

  // A hang-up ends the session as SIGTERM does: the shutdown, the screen left, 129.
  const auto beforeHangUp = terminal.Output().size();
  ::kill(terminal.Program(), SIGHUP);
  EXPECT_EQ(terminal.Wait(), 128 + SIGHUP);
  EXPECT_NE(terminal.Output().find(LeaveScreen, beforeHangUp), std::string::npos);
  EXPECT_TRUE(Cooked(terminal.Modes()));
}

TEST_F(HostRun, AQuitAtTheTerminalLeavesTheScreenBeforeItEnds) {
  std::vector<std::string> environment{"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
                                       "HOME=" + folder_.string(), "TULVA_PASSWORD=" + std::string(AnaPassword)};
  TerminalSession terminal({"--terminal", "--settings", (folder_ / "suite.ini").string(), "--user", "ana"}, environment);
  ASSERT_TRUE(terminal.Shows("Administracion"));
  const auto beforeQuit = terminal.Output().size();
  ::kill(terminal.Program(), SIGQUIT);
  EXPECT_EQ(terminal.Wait(), 128 + SIGQUIT);
  EXPECT_NE(terminal.Output().find(LeaveScreen, beforeQuit), std::string::npos) << "the alternate screen stays";
  EXPECT_TRUE(Cooked(terminal.Modes())) << "the terminal stays raw";
}

// A user with the right password whom the security service does not admit to the menu is told
// so, on the headless run and at the terminal, and the run ends with 77.
TEST_F(HostRun, AUserThePolicyRefusesIsToldSoOnEveryDisplay) {
  std::string policy = testsupport::ReadFile(folder_ / "seguridad.ini");
  for (std::size_t at; (at = policy.find("Tulva:TreeApp, ")) != std::string::npos;) policy.erase(at, 15);
  for (std::size_t at; (at = policy.find("Procedimientos=Tulva:TreeApp\n")) != std::string::npos;) {
    policy.replace(at, 29, "Procedimientos=KOPRE\n");
  }
  testsupport::WriteFile(folder_ / "seguridad.ini", policy);
  const std::string says = "El servicio de seguridad no admite al usuario 'luis' en el menu";

  const auto headless = Script("luis", "pulsar ?Button7\ncerrar\n");
  EXPECT_EQ(headless.exitCode, 77) << headless.err;
  const auto errors = headless.Of("error");
  ASSERT_EQ(errors.size(), 1u) << headless.out;
  EXPECT_EQ(errors[0]["texto"].get<std::string>().rfind(says, 0), 0u) << errors[0];
  EXPECT_NE(errors[0]["texto"].get<std::string>().find("--trace security"), std::string::npos) << errors[0];
  EXPECT_TRUE(headless.Of("paso").empty()) << "the script went on without a menu";
  ASSERT_FALSE(headless.Of("menu-terminado").empty());
  EXPECT_EQ(headless.Of("menu-terminado")[0]["motivo"], "rechazado");

  TerminalSession terminal({"--terminal", "--settings", (folder_ / "suite.ini").string(), "--user", "luis"},
                           {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=" + folder_.string(),
                            "TULVA_PASSWORD=" + std::string(LuisPassword)});
  EXPECT_EQ(terminal.Wait(), 77);
  EXPECT_NE(terminal.Output().find(says), std::string::npos) << terminal.Output();
}

// A user outside the group that may read the machine's users file is told so once, before any
// prompt, with the group and the command that adds a member.
TEST_F(HostRun, AUserWhoCannotReadTheUsersFileIsToldBeforeBeingAsked) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root runs the host as another user";
  constexpr uid_t Nobody = 65534;
  // What nobody needs to reach: the folder, the settings and the policy; the users file is root's
  // and its group's only.
  fs::permissions(folder_, fs::perms(0755));
  for (const char* file : {"suite.ini", "seguridad.ini"}) fs::permissions(folder_ / file, fs::perms(0644));
  fs::permissions(folder_ / "usuarios.txt", fs::perms(0640));
  ASSERT_EQ(::chown((folder_ / "usuarios.txt").c_str(), 0, 0), 0);
  const std::vector<std::string> environment{"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=/"};
  const std::string says = "Este usuario no puede leer el archivo de usuarios " + (folder_ / "usuarios.txt").string() +
                           ": solo lo leen root y los miembros del grupo ";
  for (const bool terminalMode : {true, false}) {
    std::vector<std::string> args{"--settings", (folder_ / "suite.ini").string()};
    if (terminalMode) {
      args.push_back("--terminal");
    } else {
      testsupport::WriteFile(folder_ / "guion.txt", "cerrar\n");
      fs::permissions(folder_ / "guion.txt", fs::perms(0644));
      args.insert(args.end(), {"--headless", "--user", "ana", "--script", (folder_ / "guion.txt").string()});
    }
    auto withPassword = environment;
    if (!terminalMode) withPassword.push_back("TULVA_PASSWORD=" + std::string(AnaPassword));
    TerminalSession terminal(args, withPassword, Nobody);
    const int code = terminal.Wait();
    if (code == 121) GTEST_SKIP() << "nobody cannot run the built host where it lies";
    EXPECT_EQ(code, 77) << terminal.Output();
    EXPECT_NE(terminal.Output().find(says), std::string::npos) << terminal.Output();
    EXPECT_NE(terminal.Output().find("sudo adduser nobody "), std::string::npos) << terminal.Output();
    EXPECT_EQ(terminal.Output().find("Usuario"), std::string::npos) << "asked for a user first:\n" << terminal.Output();
  }
}


}  // namespace
