// Text from outside in the locale's character set: the conversion itself, and the built host
// taking its user, its password and its script in a Latin-1 locale, in UTF-8 and in C.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "locale_text.h"
#include "testsupport/files.h"
#include "testsupport/process.h"
#include "testsupport/scratch.h"
#include "testsupport/users_file.h"

namespace {

namespace fs = std::filesystem;
using host::localetext::Refusal;

// "pena" with its tilde, and "contrasena" with its, in UTF-8 and in Latin-1.
constexpr const char* PenaUtf8 = "pe\xC3\xB1" "a";
// The literals are cut before the "a" because the hex escape would otherwise take it as one more
// digit. The odd byte stands at offset 2 here and at offset 8 in ClaveLatin1, which the messages
// below count from one, as 3 and 9.
constexpr const char* PenaLatin1 = "pe\xF1" "a";
constexpr const char* ClaveUtf8 = "contrase\xC3\xB1" "a";
constexpr const char* ClaveLatin1 = "contrase\xF1" "a";

// The offset counts bytes of the input from zero and is compared only when the case expects a
// refusal.
struct ConversionCase {
  const char* name;
  const char* charset;
  std::string in;
  std::optional<std::string> out;  // nothing: refused
  std::size_t refusedAt = 0;
};

class ToUtf8 : public testing::TestWithParam<ConversionCase> {};

TEST_P(ToUtf8, ConvertsOrRefusesAtTheByte) {
  const auto& c = GetParam();
  const auto converted = host::localetext::ToUtf8(c.in, c.charset);
  if (c.out) {
    // The text after << is evaluated only when the check fails, so std::get<Refusal> is not
    // reached while the variant holds a string, where it would throw.
    ASSERT_EQ(converted.index(), 0U) << "refused at " << std::get<Refusal>(converted).offset;
    EXPECT_EQ(std::get<std::string>(converted), *c.out);
  } else {
    ASSERT_EQ(converted.index(), 1U) << std::get<std::string>(converted);
    EXPECT_EQ(std::get<Refusal>(converted).offset, c.refusedAt);
  }
}

// A refusal points at the first byte of the bad sequence, not at the place where reading stopped:
// "ab" and a lone 0xC3 is refused at 2, not at the end. Overlong forms and surrogates are refused
// as well, and so is 0xD2, which ISO-8859-7 leaves unassigned.
INSTANTIATE_TEST_SUITE_P(
    Charsets, ToUtf8,
    testing::Values(ConversionCase{"Latin1", "ISO-8859-1", PenaLatin1, PenaUtf8},
                    ConversionCase{"Latin1Ascii", "ISO-8859-1", "ana", "ana"},
                    ConversionCase{"Utf8Kept", "UTF-8", PenaUtf8, PenaUtf8},
                    ConversionCase{"Utf8LoneLatin1Byte", "UTF-8", PenaLatin1, std::nullopt, 2},
                    ConversionCase{"Utf8CutAtTheEnd", "UTF-8", "ab\xC3", std::nullopt, 2},
                    ConversionCase{"Utf8Overlong", "UTF-8", "x\xC0\xAF", std::nullopt, 1},
                    ConversionCase{"Utf8Surrogate", "UTF-8", "ok\xED\xA0\x80", std::nullopt, 2},
                    ConversionCase{"Windows1252Euro", "WINDOWS-1252", "5 \x80", "5 \xE2\x82\xAC"},
                    ConversionCase{"GreekHole", "ISO-8859-7", "ab\xD2", std::nullopt, 2},
                    ConversionCase{"LongLatin1", "ISO-8859-1", std::string(10000, '\xE9'),
                                   [] {
                                     std::string s;
                                     // Each input byte becomes two, so 10000 bytes must give
                                     // 20000: the result outgrows its input and has to arrive
                                     // complete.
                                     for (int i = 0; i < 10000; ++i) s += "\xC3\xA9";
                                     return s;
                                   }()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FromUtf8, GoesBackToTheTerminalsSetOrRefusesWhatItLacks) {
  EXPECT_EQ(std::get<std::string>(host::localetext::FromUtf8(PenaUtf8, "ISO-8859-1")), PenaLatin1);
  EXPECT_EQ(std::get<std::string>(host::localetext::FromUtf8(PenaUtf8, "UTF-8")), PenaUtf8);
  const auto euro = host::localetext::FromUtf8("ab \xE2\x82\xAC", "ISO-8859-1");
  ASSERT_EQ(euro.index(), 1U);
  // The offset is that of the euro sign in the UTF-8 input, after "ab" and the space.
  EXPECT_EQ(std::get<Refusal>(euro).offset, 3U);
}

TEST(Charsets, OnlyUtf8IsTakenAsItIsAndAnUnknownSetIsAnError) {
  for (const char* utf8 : {"UTF-8", "utf8", "UTF8"}) EXPECT_TRUE(host::localetext::IsUtf8(utf8)) << utf8;
  // ANSI_X3.4-1968 is the name glibc gives to the ASCII of the C locale. It is not UTF-8 here,
  // even though the PlainC login below shows UTF-8 bytes being accepted in that locale.
  for (const char* other : {"ISO-8859-1", "UTF-16", "", "ANSI_X3.4-1968"}) EXPECT_FALSE(host::localetext::IsUtf8(other)) << other;
  // Bad text comes back as a Refusal, but an unknown character set throws, even for plain ASCII
  // that would need no conversion.
  EXPECT_THROW(host::localetext::ToUtf8("ana", "NO-EXISTE-9"), std::runtime_error);
  EXPECT_THROW(host::localetext::FromUtf8("ana", "NO-EXISTE-9"), std::runtime_error);
}

TEST(Refusals, NameTheByteAndItsLineAndColumn) {
  EXPECT_EQ(host::localetext::Why(PenaLatin1, Refusal{2}, "UTF-8"), "el byte 0xF1 no es un caracter de UTF-8");
  // An offset equal to the length has no byte to name, so the sentence says that the text ends too
  // early.
  EXPECT_EQ(host::localetext::Why("ab", Refusal{2}, "UTF-8"), "el texto termina a medio caracter de UTF-8");
  // Lines and columns count from one. The last line starts at offset 8, after two line breaks, so
  // offset 10 is its third column.
  const auto place = host::localetext::PlaceOf("ab\ncdef\ngh\xF3", 10);
  EXPECT_EQ(place.line, 3U);
  EXPECT_EQ(place.column, 3U);
  const auto first = host::localetext::PlaceOf("\xF3", 0);
  EXPECT_EQ(first.line, 1U);
  EXPECT_EQ(first.column, 1U);
}

// The result is empty on success and holds the reason on a refusal. The message gives only the
// position, 9 for offset 8, where Why would also print the byte, which is part of the password.
TEST(Secrets, AreConvertedInPlaceAndARefusalNeverShowsTheByte) {
  std::string password = ClaveLatin1;
  EXPECT_EQ(host::localetext::SecretToUtf8(password, "ISO-8859-1"), std::nullopt);
  EXPECT_EQ(password, ClaveUtf8);
  password = ClaveLatin1;
  const auto why = host::localetext::SecretToUtf8(password, "UTF-8");
  ASSERT_TRUE(why.has_value());
  EXPECT_EQ(*why, "tiene un byte que no es un caracter de UTF-8 (posicion 9)");
  // A refused password is emptied, so the caller cannot go on with the unconverted bytes.
  EXPECT_TRUE(password.empty());
}

// The host in a locale of its own: es_ES.ISO-8859-1 made with localedef into a scratch folder
// (LOCPATH), as the machine need not have it.
class HostLocale : public testing::Test {
 protected:
  // Runs once for each suite built on this fixture, so the locale is not made again for each case.
  // A failure is only noted in made_, and SetUp turns it into a failed test with the output of
  // localedef.
  static void SetUpTestSuite() {
    locales_ = std::make_unique<testsupport::ScratchFolder>("locales");
    const auto made = testsupport::RunProgram("/usr/bin/localedef",
                                              {"-i", "es_ES", "-f", "ISO-8859-1", (locales_->Path() / "es_ES.ISO-8859-1").string()},
                                              {"PATH=/usr/bin:/bin"});
    made_ = made.exitCode == 0 ? std::string() : "localedef: " + made.err + made.out;
  }
  static void TearDownTestSuite() { locales_.reset(); }

  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the host is never started
    // without its locale.
    ASSERT_EQ(made_, "") << "the Latin-1 locale could not be made (Debian package locales)";
    // The settings are copied to the test's own folder because a user is appended to one of them
    // next.
    for (const char* file : {"suite.ini", "seguridad.ini"}) fs::copy_file(fs::path(HOST_SETTINGS_SOURCE) / file, folder_ / file);
    std::ofstream(folder_ / "seguridad.ini", std::ios::app)
        << "\n[Usuario:" << PenaUtf8 << "]\nGrupo=ADM\nAplicacion=RRHH\nDerechos=1,1,1,1\nOcultaArbol=0\nPaso=N\n"
           "Version=1.0\nProcedimientos=*\n";
    // Both files hold the user in UTF-8 whatever the locale of the run, and this one the password
    // too. A Latin-1 login can therefore match only if the host converted both texts.
    testsupport::WriteUsersFile(folder_ / "usuarios.txt", {{PenaUtf8, ClaveUtf8, "ADM", "ACME"}});
  }

  testsupport::ProgramRun Run(const std::string& locale, const std::string& user, const std::string& password,
                              const std::string& script) const {
    // The stream is a temporary, closed at the end of this statement, so the script is completely
    // on disk before the host starts. Binary mode keeps its bytes as the case gives them.
    std::ofstream(folder_ / "guion.txt", std::ios::binary) << script;
    // Text reaches the host by three ways that are converted separately: the user as an argument,
    // the password in the environment and the script from a file.
    return testsupport::RunProgram(HOST_PROGRAM,
                                   {"--headless", "--script", (folder_ / "guion.txt").string(), "--settings",
                                    (folder_ / "suite.ini").string(), "--user", user},
                                   {"PATH=/usr/bin:/bin", "HOME=" + (folder_ / "casa").string(),
                                    "LOCPATH=" + locales_->Path().string(), "LANG=" + locale,
                                    "TULVA_PASSWORD=" + password});
  }

  testsupport::ScratchFolder folder_{"locale"};
  static inline std::unique_ptr<testsupport::ScratchFolder> locales_;
  static inline std::string made_;
};

struct LoginCase {
  const char* name;
  const char* locale;
  std::string user;
  std::string password;
  int exitCode;          // 2: logged in, the menu closed by the script
  const char* said;      // on the standard error stream, "" when nothing
};

// HostLocale is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class HostLogin : public HostLocale, public testing::WithParamInterface<LoginCase> {};

TEST_P(HostLogin, TakesTheUserAndThePasswordInTheLocalesCharset) {
  const auto& c = GetParam();
  const auto outcome = Run(c.locale, c.user, c.password, "cerrar\n");
  EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
  if (*c.said == '\0') {
    EXPECT_EQ(outcome.err, "");
  } else {
    EXPECT_EQ(outcome.err, std::string(c.said) + "\n");
  }
  // Whatever the outcome, the password must not appear in the errors in either encoding.
  EXPECT_EQ(outcome.err.find(ClaveUtf8), std::string::npos);
  EXPECT_EQ(outcome.err.find(ClaveLatin1), std::string::npos);
  if (c.exitCode == 2) {
    EXPECT_NE(outcome.out.find("\"Sistema de Evaluacion\""), std::string::npos);
  }
}

// Any byte is a character in Latin-1, so UTF-8 bytes given there convert without a refusal, into a
// name or password that matches nobody: exit code 77 for a failed login. The other way round, 0xF1
// is not valid UTF-8 and the text itself is refused, with 64 for the user and 77 for the password.
INSTANTIATE_TEST_SUITE_P(
    Locales, HostLogin,
    testing::Values(
        LoginCase{"Latin1", "es_ES.ISO-8859-1", PenaLatin1, ClaveLatin1, 2, ""},
        LoginCase{"Utf8", "C.UTF-8", PenaUtf8, ClaveUtf8, 2, ""},
        // The C locale is ASCII: what it cannot be is taken as the suite's UTF-8.
        LoginCase{"PlainC", "C", PenaUtf8, ClaveUtf8, 2, ""},
        // A locale the machine lacks is no character set to convert from: UTF-8 again.
        LoginCase{"UnknownLocale", "es_ES.NOEXISTE", PenaUtf8, ClaveUtf8, 2, ""},
        LoginCase{"Utf8BytesInLatin1", "es_ES.ISO-8859-1", PenaUtf8, ClaveLatin1, 77,
                  "evaluacion: Usuario o clave incorrectos."},
        LoginCase{"Latin1PasswordInLatin1IsNotTheUtf8One", "es_ES.ISO-8859-1", PenaLatin1, ClaveUtf8, 77,
                  "evaluacion: Usuario o clave incorrectos."},
        LoginCase{"Latin1UserInUtf8", "C.UTF-8", PenaLatin1, ClaveUtf8, 64,
                  "evaluacion: --user, posicion 3: el byte 0xF1 no es un caracter de UTF-8."},
        LoginCase{"Latin1PasswordInUtf8", "C.UTF-8", PenaUtf8, ClaveLatin1, 77,
                  "evaluacion: la clave tiene un byte que no es un caracter de UTF-8 (posicion 9)."}),
    [](const auto& info) { return std::string(info.param.name); });

struct ScriptCase {
  const char* name;
  const char* locale;
  std::string script;
  int exitCode;
  const char* inOutput;  // a JSON text the run writes; "": the script is refused before it runs
  const char* said;      // what the standard error stream ends with, or ""
};

class HostScript : public HostLocale, public testing::WithParamInterface<ScriptCase> {};

TEST_P(HostScript, ReadsTheScriptInTheLocalesCharset) {
  const auto& c = GetParam();
  // The user and the password as that locale writes them.
  const bool latin1 = std::string(c.locale) == "es_ES.ISO-8859-1";
  // The login is always written correctly for the locale, so that only the script can make the
  // outcome differ.
  const auto outcome = Run(c.locale, latin1 ? PenaLatin1 : PenaUtf8, latin1 ? ClaveLatin1 : ClaveUtf8, c.script);
  EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
  if (*c.inOutput != '\0') {
    EXPECT_NE(outcome.out.find(c.inOutput), std::string::npos) << outcome.out.substr(0, 400);
  } else {
    EXPECT_EQ(outcome.out, "");
  }
  // Line replaces bad bytes with U+FFFD without an error, so a script text left unconverted would
  // show only as this character in the output.
  EXPECT_EQ(outcome.out.find("\xEF\xBF\xBD"), std::string::npos) << "a byte became U+FFFD";
  const std::string said = *c.said == '\0' ? std::string() : std::string(c.said) + "\n";
  // Only the end is compared, as the message starts with a path that changes. The size is checked
  // first because the unsigned subtraction would wrap on a shorter text.
  EXPECT_TRUE(outcome.err.size() >= said.size() && outcome.err.compare(outcome.err.size() - said.size(), said.size(), said) == 0)
      << outcome.err;
  // Every text ends with an empty one, so a case that expects silence needs this check of its own.
  if (said.empty()) {
    EXPECT_EQ(outcome.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Locales, HostScript,
    testing::Values(
        ScriptCase{"Latin1", "es_ES.ISO-8859-1", "ventana \"Acci\xF3n\"\ncerrar\n", 64,
                   "el titulo \\\"Acci\xC3\xB3n\\\".\"", ""},
        ScriptCase{"Utf8", "C.UTF-8", "ventana \"Acci\xC3\xB3n\"\ncerrar\n", 64, "el titulo \\\"Acci\xC3\xB3n\\\".\"", ""},
        ScriptCase{"Latin1InUtf8", "C.UTF-8", "resaltar ?List1 2\nventana \"Acci\xF3n\"\ncerrar\n", 64, "",
                   "guion.txt, linea 2, columna 14: el byte 0xF3 no es un caracter de UTF-8."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
