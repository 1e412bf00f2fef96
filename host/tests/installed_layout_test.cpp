// The built host laid out as an installation (<prefix>/bin, <prefix>/etc/sistema-evaluacion,
// <prefix>/share/sistema-evaluacion) and run in a user's folders: which settings file gives each
// value, and the users file that admits nobody until someone is added.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "users.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs `program` with only the variables given, and waits for its end within a bound.
Run Spawn(const fs::path& program, const std::vector<std::string>& arguments, std::vector<std::string> environment,
          const std::string& input = {}) {
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{program.string()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int in[2], out[2], err[2];
  EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  Run run;
  if (spawned != 0) {
    ADD_FAILURE() << "the host did not start";
    return run;
  }
  if (!input.empty()) {
    EXPECT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  }
  ::close(in[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  for (int open = 2; open > 0;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      ADD_FAILURE() << "the host did not end within 60 seconds";
      break;
    }
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const auto n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Under a sanitizer, the host's own report fails the test that ran it.
  for (const char* report : {"Sanitizer", "runtime error:"}) {
    EXPECT_EQ(run.err.find(report), std::string::npos) << run.err;
  }
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class InstalledHost : public testing::Test {
 protected:
  // The program and its libraries go under <prefix>/bin once for all the tests.
  static void SetUpTestSuite() {
    prefix_ = fs::temp_directory_path() / ("instalado-" + std::to_string(::getpid()));
    fs::remove_all(prefix_);
    fs::create_directories(prefix_ / "bin");
    const fs::path built = fs::path(HOST_PROGRAM).parent_path();
    for (const auto& entry : fs::directory_iterator(built)) {
      const auto name = entry.path().filename().string();
      if (name == "evaluacion" || name == "KoPRE.exe" || entry.path().extension() == ".so") {
        std::error_code error;
        fs::create_hard_link(entry.path(), prefix_ / "bin" / name, error);
        if (error) fs::copy_file(entry.path(), prefix_ / "bin" / name);
      }
    }
  }
  static void TearDownTestSuite() { fs::remove_all(prefix_); }

  void SetUp() override {
    for (const auto& folder : {Etc(), Share(), Home()}) {
      fs::remove_all(folder);
      fs::create_directories(folder);
    }
    // The machine's settings name the policy and the users file beside them; the package's
    // defaults give the company.
    std::ofstream(Etc() / "suite.ini") << "[Sesion]\nGrupo=MAQ\n[Seguridad]\nPolitica=seguridad.ini\n"
                                          "[Usuarios]\nArchivo=usuarios.txt\n";
    fs::copy_file(fs::path(HOST_SETTINGS_SOURCE) / "seguridad.ini", Etc() / "seguridad.ini");
    std::ofstream(Etc() / "usuarios.txt") << "# Usuarios del Sistema de Evaluacion\n";
    fs::permissions(Etc() / "usuarios.txt", fs::perms(0640));
    std::ofstream(Share() / "suite.ini") << "[Sesion]\nCompania=PAQUETE\n[Ayuda]\nIndice=no-se-usa.txt\n";
  }

  static fs::path Etc() { return prefix_ / "etc" / "sistema-evaluacion"; }
  static fs::path Share() { return prefix_ / "share" / "sistema-evaluacion"; }
  static fs::path Home() { return prefix_ / "casa"; }
  static fs::path Host() { return prefix_ / "bin" / "evaluacion"; }
  // What a login gives, and the sanitizers' settings of the test run.
  static std::vector<std::string> Environment(const std::string& password = {}) {
    std::vector<std::string> environment{"HOME=" + Home().string(), "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    if (!password.empty()) environment.push_back("TULVA_PASSWORD=" + password);
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string entry(*variable);
      for (const char* kept : {"ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS=", "TSAN_OPTIONS="}) {
        if (entry.rfind(kept, 0) == 0) environment.push_back(entry);
      }
    }
    return environment;
  }
  void UserSettings(const std::string& text) const {
    fs::create_directories(Home() / ".config" / "evaluacion");
    std::ofstream(Home() / ".config" / "evaluacion" / "suite.ini") << text;
  }

  static fs::path prefix_;
};

fs::path InstalledHost::prefix_;

TEST_F(InstalledHost, SettingsInfoShowsTheOrderAndWhereEachFileNamingValueLeads) {
  // The user's own index goes to a folder of their own; the rest stays the machine's.
  UserSettings("[Ayuda]\nIndice=mi-indice.txt\n");
  const auto run = Spawn(Host(), {"--settings-info"}, Environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto home = Home().string();
  const std::vector<std::string> expected{
      "Cada valor se toma del primero que lo tiene, en este orden:",
      "  1. las opciones --user, --group, --company y --modules",
      "  2. usuario: " + home + "/.config/evaluacion/suite.ini",
      "  3. maquina: " + Etc().string() + "/suite.ini",
      "  4. por omision del paquete: " + Share().string() + "/suite.ini",
      "Carpetas del usuario:",
      "  configuracion: " + home + "/.config/evaluacion",
      "  datos: " + home + "/.local/share/evaluacion",
      "  estado: " + home + "/.local/state/evaluacion",
      "Valores que nombran archivos:",
      "  [Usuarios] Archivo: " + Etc().string() + "/usuarios.txt (maquina)",
      "  [Seguridad] Politica: " + Etc().string() + "/seguridad.ini (maquina)",
      "  [Ayuda] Indice: " + home + "/.config/evaluacion/mi-indice.txt (usuario)",
      "  [Programas] Carpeta: sin valor: " + (prefix_ / "bin").string()};
  EXPECT_EQ(Lines(run.out), expected);
}

TEST_F(InstalledHost, ANewMachineAdmitsNobodyUntilAUserIsAddedThenTheLayersGiveTheIdentity) {
  // The administration program's command line carries the identity: user, step, group, company.
  std::ofstream(Home() / "guion.txt") << "pulsar ?Button7\nelegir ?List1 \"Modulo de Administracion\"\ncerrar\n";
  const std::vector<std::string> login{"--headless", "--user", "ana", "--script", (Home() / "guion.txt").string()};
  const auto empty = Spawn(Host(), login, Environment("Clave-h18"));
  EXPECT_EQ(empty.exitCode, 77);
  EXPECT_EQ(empty.err, "evaluacion: No hay usuarios: cree uno con evaluacion --set-password USUARIO\n");

  const auto set = Spawn(Host(), {"--set-password", "ana"}, Environment(), "Clave-h18\n");
  ASSERT_EQ(set.exitCode, 0) << set.err;
  EXPECT_NE(set.err.find(Etc().string() + "/usuarios.txt"), std::string::npos) << set.err;
  EXPECT_EQ(fs::status(Etc() / "usuarios.txt").permissions(), fs::perms(0640));
  EXPECT_TRUE(host::UsersFile::Read(Etc() / "usuarios.txt").Verify("ana", "Clave-h18"));

  // The group is the machine's and the company the package's: the user's file gives neither.
  UserSettings("; nada propio\n");
  const auto run = Spawn(Host(), login, Environment("Clave-h18"));
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_NE(run.out.find("\"ana,<secret>,S,MAQ,PAQUETE\""), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Clave-h18"), std::string::npos);
}

TEST_F(InstalledHost, NoSettingsFileAnywhereStopsTheStartNamingWhereItLooked) {
  fs::remove(Etc() / "suite.ini");
  fs::remove(Share() / "suite.ini");
  const auto run = Spawn(Host(), {"--settings-info"}, Environment());
  EXPECT_EQ(run.exitCode, 69);
  for (const auto& looked : {Home() / ".config/evaluacion/suite.ini", Etc() / "suite.ini", Share() / "suite.ini"}) {
    EXPECT_NE(run.err.find(looked.string()), std::string::npos) << run.err;
  }
}

}  // namespace
