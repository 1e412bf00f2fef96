// The session's identity: who the run is, from the options, the users file and the settings; the
// password checked and then held only in GLO:PASSWORD, registered as a secret.
#include "host/session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "runtime/program.h"
#include "runtime/secrets.h"
#include "suite/data.h"
#include "users.h"
#include "testsupport/files.h"
#include "testsupport/scratch.h"
#include "testsupport/users_file.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own folder with a settings file and a users file, and resets the state that
// outlives a Session: the GLO fields and the registered secrets belong to the whole process. Tests
// that need other settings rewrite them before they build the Session, since its constructor reads
// them.
class SessionIdentity : public testing::Test {
 protected:
  void SetUp() override {
    WriteSettings("[Sesion]\nUsuario=ana\nGrupo=SES\nCompania=SESCO\n\n[Usuarios]\nArchivo=usuarios.txt\n");
    // ana has a group and company that differ from the settings' SES and SESCO, and luis has
    // neither, so a test can tell which source an identity came from.
    testsupport::WriteUsersFile(folder_ / "usuarios.txt", {{"ana", password_, "ADM", "ACME"}, {"luis", "la-de-luis"}});
    // An earlier test may have logged in. Without this, the tests that expect a refused login to
    // leave these fields empty would see that test's user and password.
    GLO::USUARIO.Set(std::string_view());
    GLO::PASSWORD.Set(std::string_view());
  }
  // A login registers the password as a secret for the whole process. Both are removed, as the
  // parameterised tests log in as either user.
  void TearDown() override {
    rt::RemoveSecret(password_);
    rt::RemoveSecret("la-de-luis");
  }
  void WriteSettings(const std::string& text) { testsupport::WriteFile(folder_ / "suite.ini", text); }
  host::Options Options() const {
    host::Options options;
    options.settings = folder_ / "suite.ini";
    return options;
  }

  // Members are initialised in the order they are declared, so scratch_ has to come before
  // folder_, which takes its path.
  testsupport::ScratchFolder scratch_{"h5-sesion"};
  const fs::path folder_ = scratch_.Path();
  const std::string password_ = "h5-Clave-Ana";
};

TEST_F(SessionIdentity, ARightPasswordSetsTheSuitesIdentity) {
  host::Session session(Options());
  std::string typed = password_;
  // Login returns nullopt when it admits the user and a message when it doesn't. It takes the
  // password by reference, which is how it can empty typed.
  EXPECT_EQ(session.Login("ANA", typed), std::nullopt);
  EXPECT_TRUE(typed.empty());  // the caller's copy is wiped
  EXPECT_TRUE(session.LoggedIn());
  EXPECT_EQ(GLO::USUARIO.Get().View(), "ana");  // as the users file writes it
  // The users file wins over the settings, whose group is SES and company SESCO.
  EXPECT_EQ(GLO::GRUPO.Get().View(), "ADM");
  EXPECT_EQ(GLO::COMPANIA.Get().View(), "ACME");
  EXPECT_EQ(GLO::PASSWORD.Get().View(), password_);
  EXPECT_EQ(rt::MaskSecrets("clave " + password_), "clave <secret>");
}

struct RefusedCase {
  const char* user;
  const char* password;
};

// The parameter comes in through WithParamInterface because the fixture is already a
// testing::Test; TestWithParam would bring in a second one.
class SessionRefused : public SessionIdentity, public testing::WithParamInterface<RefusedCase> {};

TEST_P(SessionRefused, AWrongPasswordOrUnknownUserSetsNothing) {
  const auto& c = GetParam();
  host::Session session(Options());
  std::string typed = c.password;
  const auto refused = session.Login(c.user, typed);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(*refused, "Usuario o clave incorrectos.");  // the same for both: nothing to learn
  EXPECT_TRUE(typed.empty());
  EXPECT_FALSE(session.LoggedIn());
  EXPECT_EQ(GLO::USUARIO.Get().View(), "");
  EXPECT_EQ(GLO::PASSWORD.Get().View(), "");
}

// In order: the right password in the wrong letter case, no password, another user's valid
// password, and a valid password under an unknown name.
INSTANTIATE_TEST_SUITE_P(Cases, SessionRefused,
                         testing::Values(RefusedCase{"ana", "h5-clave-ana"}, RefusedCase{"ana", ""},
                                         RefusedCase{"ana", "la-de-luis"}, RefusedCase{"pedro", "h5-Clave-Ana"}));

// An empty optional means that the option wasn't given, so the next source decides; it isn't the
// same as an empty text.
struct IdentityCase {
  const char* name;
  std::optional<std::string> user, group, company;
  const char* login;
  const char* expectedUser;
  const char* expectedGroup;
  const char* expectedCompany;
};

class SessionIdentitySources : public SessionIdentity, public testing::WithParamInterface<IdentityCase> {};

TEST_P(SessionIdentitySources, OptionsThenUsersFileThenSettings) {
  const auto& c = GetParam();
  auto options = Options();
  options.user = c.user;
  options.group = c.group;
  options.company = c.company;
  host::Session session(options);
  // Read before Login and checked against the same expected values as the GLO fields afterwards:
  // what is offered as the default must be what the login then sets.
  const auto shown = session.DefaultIdentity();
  EXPECT_EQ(shown.user, c.expectedUser) << c.name;
  EXPECT_EQ(shown.group, c.expectedGroup) << c.name;
  EXPECT_EQ(shown.company, c.expectedCompany) << c.name;
  std::string typed = std::string(c.login) == "luis" ? "la-de-luis" : password_;
  ASSERT_EQ(session.Login(c.login, typed), std::nullopt) << c.name;
  EXPECT_EQ(GLO::USUARIO.Get().View(), c.expectedUser) << c.name;
  EXPECT_EQ(GLO::GRUPO.Get().View(), c.expectedGroup) << c.name;
  EXPECT_EQ(GLO::COMPANIA.Get().View(), c.expectedCompany) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionIdentitySources,
    testing::Values(
        IdentityCase{"de la configuracion y el archivo", {}, {}, {}, "ana", "ana", "ADM", "ACME"},
        IdentityCase{"opciones", std::string("ana"), std::string("EVA"), std::string("OTRA"), "ana", "ana", "EVA",
                     "OTRA"},
        // luis has no group or company of his own: the settings' session section gives them.
        IdentityCase{"sin grupo propio", std::string("luis"), {}, {}, "luis", "luis", "SES", "SESCO"}));

TEST_F(SessionIdentity, SettingsWithoutAUsersFileAdmitNobody) {
  // The users file is still in the folder. The refusal comes from the settings not naming it, and
  // the message must say which entry is absent.
  WriteSettings("[Sesion]\nUsuario=ana\n");
  host::Session session(Options());
  std::string typed = password_;
  const auto refused = session.Login("ana", typed);
  ASSERT_TRUE(refused.has_value());
  EXPECT_NE(refused->find("[Usuarios] Archivo"), std::string::npos) << *refused;
  EXPECT_FALSE(session.LoggedIn());
}

TEST_F(SessionIdentity, AUsersFileWithNobodyInItSaysHowToAddOne) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the Session looks at the file.
  std::ofstream(folder_ / "usuarios.txt", std::ios::trunc) << "# Usuarios del Sistema de Evaluacion\n\n";
  host::Session session(Options());
  std::string typed = password_;
  EXPECT_EQ(session.Login("ana", typed), "No hay usuarios: cree uno con evaluacion --set-password USUARIO");
  EXPECT_TRUE(typed.empty());
  EXPECT_FALSE(session.LoggedIn());
  EXPECT_EQ(GLO::USUARIO.Get().View(), "");
}

TEST_F(SessionIdentity, MissingOrDoubtfulSettingsStopTheStart) {
  auto options = Options();
  options.settings = folder_ / "no-esta.ini";
  // Braces matter: host::Session(options); as a statement would declare a new variable called
  // options and not build a session from this one.
  EXPECT_THROW(host::Session{options}, std::runtime_error);
  WriteSettings("[Sesion]\nUsuario=ana\nesto no es una linea\n");
  EXPECT_THROW(host::Session{Options()}, std::runtime_error);
}

TEST_F(SessionIdentity, RelativeFoldersInSettingsNamedRelativelyStartAtTheSettingsFolder) {
  WriteSettings("[Usuarios]\nArchivo=usuarios.txt\n\n[Programas]\nCarpeta=bin/../programas\n");
  auto options = Options();
  // fs::relative counts from the current directory, so the settings path is relative to one folder
  // while the paths inside the file are relative to another.
  options.settings = fs::relative(folder_ / "suite.ini");  // as `--settings suite.ini` gives it
  ASSERT_TRUE(options.settings.is_relative());
  options.modules = folder_ / "sin-modulos";
  host::Session session(options);
  EXPECT_EQ(session.UsersFile(), folder_ / "usuarios.txt");
  // The program folder is shared by the process. It is emptied first so that the value checked
  // below can have come only from Load, and emptied again at the end for the tests that follow.
  rt::SetProgramFolder("");
  EXPECT_THROW(session.Load(), std::runtime_error);  // no module there; the folder is set first
  // bin/../programas is shortened to programas by its text alone; no bin folder exists here.
  EXPECT_EQ(rt::ProgramFolder(), (folder_ / "programas").string());
  rt::SetProgramFolder("");
}

}  // namespace
