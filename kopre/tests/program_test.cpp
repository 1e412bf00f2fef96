// Runs the built program without a display, as a terminal user would.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

struct Outcome {
  int status = -1;
  std::string out;
};

Outcome RunWithoutDisplay(std::vector<std::string> arguments) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  arguments.insert(arguments.begin(), KOPRE_PROGRAM);
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // No DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM.
  std::string path = "PATH=/usr/bin:/bin";
  char* env[] = {path.data(), nullptr};
  pid_t pid = 0;
  const int started = posix_spawn(&pid, KOPRE_PROGRAM, &actions, nullptr, argv.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  Outcome outcome;
  if (started != 0) {
    close(pipeFds[0]);
    return outcome;
  }
  char buffer[512];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) outcome.out.append(buffer, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  waitpid(pid, &outcome.status, 0);
  return outcome;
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
  ASSERT_TRUE(WIFEXITED(outcome.status));
  EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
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

}  // namespace
