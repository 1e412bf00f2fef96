// The built host laid out as an installation (<prefix>/bin, <prefix>/etc/sistema-evaluacion,
// <prefix>/share/sistema-evaluacion) and run in a user's folders: which settings file gives each
// value, and the users file that admits nobody until someone is added.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "users.h"
#include "testsupport/files.h"
#include "testsupport/process.h"
#include "testsupport/scratch.h"

namespace {

namespace fs = std::filesystem;

class InstalledHost : public testing::Test {
 protected:
  // The program and its libraries go under <prefix>/bin once for all the tests.
  static void SetUpTestSuite() {
    installation_ = std::make_unique<testsupport::ScratchFolder>("instalado");
    prefix_ = installation_->Path();
    fs::create_directories(prefix_ / "bin");
    const fs::path built = fs::path(HOST_PROGRAM).parent_path();
    for (const auto& entry : fs::directory_iterator(built)) {
      const auto name = entry.path().filename().string();
      if (name == "evaluacion" || name == "KoPRE.exe" || name.find(".so") != std::string::npos) {
        std::error_code error;
        fs::create_hard_link(entry.path(), prefix_ / "bin" / name, error);
        if (error) fs::copy_file(entry.path(), prefix_ / "bin" / name);
      }
    }
  }
  static void TearDownTestSuite() { installation_.reset(); }

  void SetUp() override {
    for (const auto& folder : {Etc(), Share(), Home(), Xdg()}) {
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
  static fs::path Xdg() { return prefix_ / "xdg"; }
  static fs::path Host() { return prefix_ / "bin" / "evaluacion"; }
  // What a login gives, and the sanitizers' settings of the test run.
  static std::vector<std::string> Environment(const std::string& password = {}) {
    // The machine's XDG folder is the installation's own, so that no file of this machine counts.
    std::vector<std::string> environment{"HOME=" + Home().string(), "PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                                         "XDG_CONFIG_DIRS=" + Xdg().string()};
    if (!password.empty()) environment.push_back("TULVA_PASSWORD=" + password);
    for (const auto& entry : testsupport::CurrentEnvironment()) {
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

  // Runs the installed host as its user would, within a bound.
  static testsupport::ProgramRun Spawn(const std::vector<std::string>& arguments, std::vector<std::string> environment,
                                       const std::string& input = {}) {
    return testsupport::RunProgram(Host(), arguments, std::move(environment),
                                   {.input = input, .bound = std::chrono::seconds(60)});
  }

  static std::unique_ptr<testsupport::ScratchFolder> installation_;
  static fs::path prefix_;
};

std::unique_ptr<testsupport::ScratchFolder> InstalledHost::installation_;
fs::path InstalledHost::prefix_;

TEST_F(InstalledHost, SettingsInfoShowsTheOrderAndWhereEachFileNamingValueLeads) {
  // The user's own index goes to a folder of their own; the rest stays the machine's.
  UserSettings("[Ayuda]\nIndice=mi-indice.txt\n");
  const auto run = Spawn({"--settings-info"}, Environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto home = Home().string();
  const std::vector<std::string> expected{
      "Cada valor se toma del primero que lo tiene, en este orden:",
      "  1. las opciones --user, --group, --company y --modules",
      "  2. usuario: " + home + "/.config/evaluacion/suite.ini",
      "  3. maquina: " + Xdg().string() + "/evaluacion/suite.ini (no existe)",
      "  4. maquina: " + Etc().string() + "/suite.ini",
      "  5. por omision del paquete: " + Share().string() + "/suite.ini",
      "Carpetas del usuario:",
      "  configuracion: " + home + "/.config/evaluacion",
      "  datos: " + home + "/.local/share/evaluacion",
      "  estado: " + home + "/.local/state/evaluacion",
      "Valores que nombran archivos:",
      "  [Usuarios] Archivo: " + Etc().string() + "/usuarios.txt (maquina)",
      "  [Seguridad] Politica: " + Etc().string() + "/seguridad.ini (maquina)",
      "  [Ayuda] Indice: " + home + "/.config/evaluacion/mi-indice.txt (usuario)",
      "  [Programas] Carpeta: sin valor: " + (prefix_ / "bin").string()};
  EXPECT_EQ(testsupport::Lines(run.out), expected);
}

// A file in the machine's XDG folder comes before the suite's own folder: its values win there,
// and a relative path in it belongs to its folder.
TEST_F(InstalledHost, TheMachinesXdgFolderComesBeforeTheSuitesOwn) {
  fs::create_directories(Xdg() / "evaluacion");
  std::ofstream(Xdg() / "evaluacion" / "suite.ini") << "[Seguridad]\nPolitica=politica-xdg.ini\n";
  const auto run = Spawn({"--settings-info"}, Environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto lines = testsupport::Lines(run.out);
  const auto has = [&lines](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("  3. maquina: " + Xdg().string() + "/evaluacion/suite.ini")) << run.out;
  EXPECT_TRUE(has("  [Seguridad] Politica: " + Xdg().string() + "/evaluacion/politica-xdg.ini (maquina)")) << run.out;
  EXPECT_TRUE(has("  [Usuarios] Archivo: " + Etc().string() + "/usuarios.txt (maquina)")) << run.out;
}

TEST_F(InstalledHost, ANewMachineAdmitsNobodyUntilAUserIsAddedThenTheLayersGiveTheIdentity) {
  // The administration program's command line carries the identity: user, step, group, company.
  std::ofstream(Home() / "guion.txt") << "pulsar ?Button7\nelegir ?List1 \"Modulo de Administracion\"\ncerrar\n";
  const std::vector<std::string> login{"--headless", "--user", "ana", "--script", (Home() / "guion.txt").string()};
  const auto empty = Spawn(login, Environment("Clave-h18"));
  EXPECT_EQ(empty.exitCode, 77);
  EXPECT_EQ(empty.err, "evaluacion: No hay usuarios: cree uno con evaluacion --set-password USUARIO\n");

  const auto set = Spawn({"--set-password", "ana"}, Environment(), "Clave-h18\n");
  ASSERT_EQ(set.exitCode, 0) << set.err;
  EXPECT_NE(set.err.find(Etc().string() + "/usuarios.txt"), std::string::npos) << set.err;
  EXPECT_EQ(fs::status(Etc() / "usuarios.txt").permissions(), fs::perms(0640));
  EXPECT_TRUE(host::UsersFile::Read(Etc() / "usuarios.txt").Verify("ana", "Clave-h18"));

  // The group is the machine's and the company the package's: the user's file gives neither.
  UserSettings("; nada propio\n");
  const auto run = Spawn(login, Environment("Clave-h18"));
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_NE(run.out.find("\"ana,<secret>,S,MAQ,PAQUETE\""), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Clave-h18"), std::string::npos);
}

TEST_F(InstalledHost, NoSettingsFileAnywhereStopsTheStartNamingWhereItLooked) {
  fs::remove(Etc() / "suite.ini");
  fs::remove(Share() / "suite.ini");
  const auto run = Spawn({"--settings-info"}, Environment());
  EXPECT_EQ(run.exitCode, 69);
  for (const auto& looked : {Home() / ".config/evaluacion/suite.ini", Etc() / "suite.ini", Share() / "suite.ini"}) {
    EXPECT_NE(run.err.find(looked.string()), std::string::npos) << run.err;
  }
}

// A settings file or a program folder that someone else could have written is refused as an
// untrusted users file is: exit 77, naming the file and why, before anything is started.
struct UntrustedCase {
  const char* name;
  // Lays out the user's settings in `config` (the folder XDG_CONFIG_HOME names) and the folder
  // `programs` they name for programs.
  void (*lay)(const fs::path& config, const fs::path& programs);
  const char* says;
  bool needsRoot = false;
};

void Settings(const fs::path& config, const fs::path& programs) {
  fs::create_directories(config / "evaluacion");
  std::ofstream(config / "evaluacion" / "suite.ini") << "[Programas]\nCarpeta=" << programs.string() << "\n";
  fs::create_directories(programs);
  fs::permissions(programs, fs::perms(0755));
}

constexpr uid_t Somebody = 65534;

const UntrustedCase UntrustedCases[] = {
    {"AFolderEverybodyWrites",
     [](const fs::path& config, const fs::path& programs) {
       Settings(config, programs);
       fs::permissions(config / "evaluacion", fs::perms(0777));
     },
     "/evaluacion/suite.ini: su carpeta", false},
    {"AFileOthersWrite",
     [](const fs::path& config, const fs::path& programs) {
       Settings(config, programs);
       fs::permissions(config / "evaluacion" / "suite.ini", fs::perms(0666));
     },
     "pueden escribir en el archivo de configuracion", false},
    {"AFileOfAnotherUser",
     [](const fs::path& config, const fs::path& programs) {
       Settings(config, programs);
       ASSERT_EQ(::chown((config / "evaluacion" / "suite.ini").c_str(), Somebody, Somebody), 0);
     },
     "es del usuario numero 65534", true},
    {"AFolderOfAnotherUser",
     [](const fs::path& config, const fs::path& programs) {
       Settings(config, programs);
       ASSERT_EQ(::chown((config / "evaluacion").c_str(), Somebody, Somebody), 0);
     },
     "/evaluacion de el archivo de configuracion", true},
    {"AProgramFolderEverybodyWrites",
     [](const fs::path& config, const fs::path& programs) {
       Settings(config, programs);
       fs::permissions(programs, fs::perms(0777));
     },
     "pueden escribir en la carpeta de programas", false},
    {"AStickyProgramFolder",
     [](const fs::path& config, const fs::path& programs) {
       Settings(config, programs);
       fs::permissions(programs, fs::perms(01777));
     },
     "pueden escribir en la carpeta de programas", false},
    {"AProgramFolderOfAnotherUser",
     [](const fs::path& config, const fs::path& programs) {
       Settings(config, programs);
       ASSERT_EQ(::chown(programs.c_str(), Somebody, Somebody), 0);
     },
     "carpeta de programas " , true},
};

void PrintTo(const UntrustedCase& item, std::ostream* out) { *out << item.name; }

class UntrustedSettings : public InstalledHost, public testing::WithParamInterface<UntrustedCase> {};

TEST_P(UntrustedSettings, AreRefusedWithTheFileAndTheReason) {
  if (GetParam().needsRoot && ::geteuid() != 0) GTEST_SKIP() << "only root gives a file to another user";
  const fs::path config = Home() / "ajena";
  const fs::path programs = Home() / "programas";
  GetParam().lay(config, programs);
  if (HasFatalFailure()) return;
  std::ofstream(Home() / "guion.txt") << "cerrar\n";
  auto environment = Environment("Clave-h18");
  environment.push_back("XDG_CONFIG_HOME=" + config.string());
  const auto run = Spawn({"--headless", "--user", "ana", "--script", (Home() / "guion.txt").string()}, environment);
  EXPECT_EQ(run.exitCode, 77) << run.err;
  EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "") << "nothing ran";
}

INSTANTIATE_TEST_SUITE_P(Cases, UntrustedSettings, testing::ValuesIn(UntrustedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same layout, owned and closed as it should be, is used.
TEST_F(InstalledHost, TrustedUserSettingsAndProgramFolderAreUsed) {
  const fs::path config = Home() / "propia";
  const fs::path programs = Home() / "programas";
  Settings(config, programs);
  // A group's write is harmless where the group is its owner's alone (a private group, umask 002):
  // root's group, for root.
  if (::geteuid() == 0) {
    fs::permissions(config / "evaluacion" / "suite.ini", fs::perms(0664));
    fs::permissions(programs, fs::perms(0775));
  }
  auto environment = Environment();
  environment.push_back("XDG_CONFIG_HOME=" + config.string());
  const auto run = Spawn({"--settings-info"}, environment);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("[Programas] Carpeta: " + programs.string() + " (usuario)"), std::string::npos) << run.out;
}

}  // namespace
