// A policy that cannot be trusted: one report that names the file, the line and the fault, then
// every answer refuses, and further calls do not report it again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "policy.h"
#include "policy_files.h"
#include "suite/data.h"
#include "suite/lifecycle.h"
#include "suite/security.h"

namespace security_service::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Line 1 of each text is the user's section; the faulty line is named in the case.
const std::string Head = "[Usuario:JPEREZ]\nGrupo=EVAL\nAplicacion=RRHH\nProcedimientos=KOPRE\n";
const std::string Tail = "[Procedimiento:KOPRE]\nRegla.EVAL.?Button1=1D\n";

struct MalformedCase {
  const char* what;
  std::string text;
  int line;  // 0: no line is named
  const char* says;
};

const MalformedCase Cases[] = {
    {"section header without ']'", Head + Tail + "[Grupo:EVAL\nProcedimientos=KOPRE\n", 7, "']'"},
    {"a line that is not a pair", Head + "Derechos 1,1,0,0\n" + Tail, 5, "'='"},
    {"three rights", Head + "Derechos=1,1,0\n" + Tail, 5, "Derechos '1,1,0'"},
    {"five rights", Head + "Derechos=1,1,0,0,1\n" + Tail, 5, "cuatro numeros"},
    {"a right over 255", Head + "Derechos=1,1,0,256   ; too much\n" + Tail, 5, "Derechos '1,1,0,256'"},
    {"a negative right", Head + "Derechos=-1,0,0,0\n" + Tail, 5, "cuatro numeros"},
    {"a right that is not a number", Head + "Derechos=1,si,0,0\n" + Tail, 5, "cuatro numeros"},
    {"an empty right", Head + "Derechos=1,,0,0\n" + Tail, 5, "cuatro numeros"},
    {"a user without Grupo", Tail + "[Usuario:LTORRES]\nAplicacion=RRHH\n" + Head, 3, "no tiene Grupo"},
    {"a user with an empty Grupo", Head + "[Usuario:LTORRES]\nGrupo=  ; none\nAplicacion=RRHH\n" + Tail, 6,
     "no tiene Grupo"},
    {"a user without Aplicacion", Head + "[Usuario:LTORRES]\nGrupo=EVAL\n" + Tail, 5, "no tiene Aplicacion"},
    {"a group too long for the record", Head + "[Usuario:LTORRES]\nGrupo=EVALUACION\nAplicacion=RRHH\n" + Tail, 6,
     "mas de 4 caracteres"},
    {"a step of two characters", Head + "Paso=SN\n" + Tail, 5, "Paso 'SN'"},
    {"a password key", Head + "Password=secreto\n" + Tail, 5, "'Password'"},
    {"a key named Clave in any letter case", Head + Tail + "[Grupo:EVAL]\nCLAVE=secreto\n", 8, "contrasena"},
    {"a key named Contrasena", Head + "Contrasena=secreto\n" + Tail, 5, "'Contrasena'"},
    {"a key named Contrasena with its tilde", Head + "Contrase\xC3\xB1" "a=x\n" + Tail, 5, "ASCII"},
    {"a key that holds a password word", Head + "ClaveDeAcceso=x\n" + Tail, 5, "'ClaveDeAcceso'"},
    {"a password under the help topics", Head + Tail + "[Ayuda]\nPassword=x\n", 8, "'Password'"},
    {"a rule without a control", Head + Tail + "Regla.EVAL=1D\n", 7, "Regla.<grupo>.<control>"},
    {"a user section without a name", Head + "[Usuario: ]\nGrupo=EVAL\n" + Tail, 5, "sin nombre"},
    {"a section that only begins like the help topics", Head + Tail + "[Ayudas]\nTulva_TreeApp=x\n", 7,
     "seccion desconocida [Ayudas]"},
    {"a section that is the help topics but their last letter", Head + Tail + "[Ayud]\nTulva_TreeApp=x\n", 7,
     "seccion desconocida [Ayud]"},
    {"a user section without its colon", Head + Tail + "[UsuarioLTORRES]\nGrupo=EVAL\n", 7,
     "seccion desconocida [UsuarioLTORRES]"},
};

class MalformedPolicyTest : public ServiceTest, public ::testing::WithParamInterface<MalformedCase> {
 protected:
  // Answers that the same file without its fault would give otherwise.
  void ExpectEverythingRefused() {
    EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0);
    EXPECT_EQ(WOX71::LEERSCC("RRHH", "KOPRE", "?Button1", "EVAL"), "");
  }
};

TEST_P(MalformedPolicyTest, ReportsOnceAndRefusesEverything) {
  const MalformedCase& c = GetParam();
  Start(c.text);
  ExpectEverythingRefused();
  // The second round asks about the same unchanged file, so a report made for each question
  // instead of for each bad state would show up in the count below.
  ExpectEverythingRefused();

  const auto lines = reports_.Lines();
  // This must be an ASSERT, since the checks below read lines[0], which does not exist when
  // nothing was reported.
  ASSERT_EQ(lines.size(), 1u) << c.what;
  EXPECT_THAT(lines[0], HasSubstr(PolicyFile().string())) << c.what;
  EXPECT_THAT(lines[0], HasSubstr(", linea " + std::to_string(c.line) + ":")) << c.what;
  EXPECT_THAT(lines[0], HasSubstr(c.says)) << c.what;
  EXPECT_THAT(lines[0], Not(HasSubstr("secreto"))) << "the report repeats what looks like a password";
  // The record keeps the name only.
  EXPECT_EQ(WOX::USUARIO.Get().View(), "JPEREZ");
  // Head gives JPEREZ an application and a group, so blanks here show that nothing of a faulty
  // file reaches the record, not even its valid lines.
  EXPECT_TRUE(WOX::APLICACION.Get().Blank());
  EXPECT_TRUE(WOX::GRUPO.Get().Blank());
}

INSTANTIATE_TEST_SUITE_P(Faults, MalformedPolicyTest, ::testing::ValuesIn(Cases));

// A quoted value is cut after 40 characters: one of exactly 40 is quoted whole and its closing
// quote follows at once, while one of 41 loses its last character and gets '...' and its full
// length. The huge value has 16 * 1024 * 1024 = 16777216 characters. The parser is called
// directly, so neither a file nor the service is needed.
TEST(PolicyFaultText, QuotesAHugeValueCutToAFewDozenCharacters) {
  const std::string huge(16u * 1024u * 1024u, 'E');
  const auto exact = std::string(40, 'F');
  struct Case {
    std::string value;
    std::string says;
  };
  const Case cases[] = {{huge, "'" + std::string(40, 'E') + "...' (16777216 caracteres)"},
                        {exact, "'" + exact + "' del usuario"},
                        {exact + "G", "'" + exact + "...' (41 caracteres)"}};
  for (const auto& c : cases) {
    const auto parsed = ParsePolicy("[Usuario:LTORRES]\nGrupo=" + c.value + "\nAplicacion=RRHH\n");
    ASSERT_FALSE(parsed.faults.empty());
    const auto& what = parsed.faults.front().what;
    // The limit covers the whole message, not just the quoted part. On failure only its first 200
    // characters are printed, so that a broken cut does not flood the output with megabytes.
    EXPECT_LT(what.size(), 200u) << what.substr(0, 200);
    EXPECT_NE(what.find(c.says), std::string::npos) << what.substr(0, 200);
  }
}

TEST_F(ServiceTest, TheValidFileWithoutTheFaultsIsAccepted) {
  // 255 is the highest right accepted, as the malformed case with 256 shows, and the blanks around
  // the 0 must not count as a fault.
  Start(Head + "Derechos=255, 0 ,1,0\n" + Tail);
  EXPECT_EQ(reports_.Count(), 0u);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 1);
  EXPECT_EQ(WOX71::LEERSCC("RRHH", "KOPRE", "?Button1", "EVAL"), "1D");
  EXPECT_EQ(WOX::A_ADI.Get(), 255);
}

TEST_F(ServiceTest, OneReportNamesTheFirstFaultAndCountsTheOthers) {
  Start(Head + "Derechos=1,1\nPassword=x\n[Usuario:LTORRES]\nGrupo=EVAL\n");
  const auto lines = reports_.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("linea 5:"));
  EXPECT_THAT(lines[0], HasSubstr("Hay 2 problemas mas"));
}

TEST_F(ServiceTest, AMissingFileIsReportedOnceWithoutALine) {
  WriteInPlace(SettingsFile(), "[Seguridad]\nPolitica=policy.ini\n");
  StartAgain();
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0);
  EXPECT_EQ(WOX71::LEERSPR("RRHH", "KOPRE"), "");
  const auto lines = reports_.Lines();
  ASSERT_EQ(lines.size(), 1u);
  // The colon right after the path shows that no line number was put between the two.
  EXPECT_THAT(lines[0], HasSubstr(PolicyFile().string() + ": el archivo no existe"));
}

TEST_F(ServiceTest, AFolderInPlaceOfTheFileIsReportedOnce) {
  // The folder takes the policy's own name, so the path exists but cannot be read as a file; the
  // fault must differ from that of a missing one.
  std::filesystem::create_directory(PolicyFile());
  WriteInPlace(SettingsFile(), "[Seguridad]\nPolitica=policy.ini\n");
  StartAgain();
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0);
  const auto lines = reports_.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr(PolicyFile().string() + ": no es un archivo"));
}

TEST_F(ServiceTest, AnAbsolutePathIsTakenAsItStands) {
  ::testsupport::ScratchFolder elsewhere{"wox71"};
  WriteInPlace(elsewhere.Path() / "seguridad.ini", Head);
  // No file is written at PolicyFile(), so the 1 below can come only from the other folder. The
  // blanks and the comment after the path must not become part of it.
  WriteInPlace(SettingsFile(), "[Seguridad]\nPolitica=" + (elsewhere.Path() / "seguridad.ini").string() + "  ; there\n");
  StartAgain();
  EXPECT_EQ(reports_.Count(), 0u);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 1);
}

TEST_F(ServiceTest, SettingsWithoutPoliticaAreReportedOnce) {
  // A valid policy lies in the usual place, so only the settings can cause the refusal. They hold
  // a Politica key under the wrong section and another key under the right one; neither may be
  // taken for the setting.
  WriteInPlace(PolicyFile(), Head);
  WriteInPlace(SettingsFile(), "[Seguridad]\nOtra=policy.ini\n[Politica]\nPolitica=policy.ini\n");
  StartAgain();
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0);
  const auto lines = reports_.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("[Seguridad]"));
  EXPECT_THAT(lines[0], HasSubstr(SettingsFile().string()));
}

TEST_F(ServiceTest, NoSettingsManagerIsReportedOnce) {
  // INIT is called directly because there must be no settings manager at all; the report can then
  // name only the missing setting, not a file.
  WOX71::INIT(&reports_.Errors(), nullptr);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0);
  const auto lines = reports_.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("Politica"));
}

TEST_F(ServiceTest, WithoutAnErrorManagerTheReportGoesToTheStandardErrorStream) {
  WriteInPlace(PolicyFile(), Head + "Derechos=x\n");
  WriteInPlace(SettingsFile(), "[Seguridad]\nPolitica=policy.ini\n");
  ASSERT_TRUE(settings_.Init(SettingsFile().string()));
  ::testing::internal::CaptureStderr();
  WOX71::INIT(nullptr, &settings_);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 0);
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(logged, HasSubstr(PolicyFile().string() + ", linea 5:"));
  // One line break in all means one report, written on a single line, although both INIT and the
  // question met the faulty file.
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1);
}

}  // namespace
}  // namespace security_service::testing
