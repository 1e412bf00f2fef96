// The manual page and the bash completion against the program itself: every option that --help
// prints is described in the manual's OPTIONS and completed by bash, and neither names an option
// the program does not have; the page carries the version --version prints.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "testsupport/process.h"

namespace {

using Names = std::set<std::string>;

std::string Whole(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string RunWith(const std::string& option) {
  const auto outcome = testsupport::RunProgram(HOST_PROGRAM, {option}, {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"});
  EXPECT_EQ(outcome.exitCode, 0) << option << ": " << outcome.err;
  return outcome.out;
}

// The first column of each option line of --help: "  -h,--help   ...", "  --user USUARIO   ...".
Names HelpOptions(const std::string& help) {
  Names names;
  std::istringstream lines(help);
  std::string line;
  const std::regex option("^  (-[-a-z,]+)");
  while (std::getline(lines, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, option)) continue;
    std::istringstream parts(m[1].str());
    std::string name;
    while (std::getline(parts, name, ',')) {
      if (!name.empty()) names.insert(name);
    }
  }
  return names;
}

// The options the manual describes: the tag lines (after .TP or .TQ) of its OPCIONES section.
Names ManualOptions(const std::string& page) {
  Names names;
  std::istringstream lines(page);
  std::string line;
  bool inOptions = false;
  bool tag = false;
  const std::regex option(R"((\\-)(\\-)?[a-z][a-z\\-]*)");
  while (std::getline(lines, line)) {
    if (line.rfind(".SH", 0) == 0) {
      inOptions = line == ".SH OPCIONES";
      continue;
    }
    if (!inOptions) continue;
    if (line == ".TP" || line == ".TQ") {
      tag = true;
      continue;
    }
    if (tag) {
      for (std::sregex_iterator it(line.begin(), line.end(), option), end; it != end; ++it) {
        names.insert(std::regex_replace(it->str(), std::regex(R"(\\-)"), "-"));
      }
    }
    tag = false;
  }
  return names;
}

// The long options the completion offers after a "-".
Names CompletedOptions(const std::string& script) {
  Names names;
  std::smatch m;
  EXPECT_TRUE(std::regex_search(script, m, std::regex(R"(\$cur == -\* \]\]; then\s+COMPREPLY=\(\$\(compgen -W '([^']*)')")))
      << "no list of options in the completion";
  const std::string list = m[1].str();
  const std::regex option("--?[a-z][a-z-]*");
  for (std::sregex_iterator it(list.begin(), list.end(), option), end; it != end; ++it) names.insert(it->str());
  return names;
}

TEST(Manual, DescribesExactlyTheOptionsOfHelp) {
  const Names help = HelpOptions(RunWith("--help"));
  // What the program documents of itself, written out: a new option must reach the page too.
  const Names expected{"-h", "--help", "--version", "--settings", "--settings-info", "--user", "--group",
                       "--company", "--headless", "--terminal", "--script", "--trace", "--set-password",
                       "--password-fd", "--modules", "--bound"};
  EXPECT_EQ(help, expected);
  EXPECT_EQ(ManualOptions(Whole(MANUAL_PAGE)), help);
}

TEST(Manual, HasTheSectionsAnAdministratorLooksFor) {
  const std::string page = Whole(MANUAL_PAGE);
  for (const char* section : {".SH OPCIONES", ".SH GUIONES", ".SH ENTORNO", ".SH ARCHIVOS", ".SH CODIGOS DE SALIDA",
                              ".SH SENALES", ".SH EJEMPLOS", ".SH VEASE TAMBIEN"}) {
    EXPECT_NE(page.find(std::string("\n") + section + "\n"), std::string::npos) << section;
  }
  for (const char* variable : {".B TULVA_PASSWORD", ".B XDG_CONFIG_HOME", ".B XDG_DATA_HOME", ".B XDG_STATE_HOME",
                               ".B XDG_CONFIG_DIRS", ".B TERM", ".B NO_COLOR", ".BR LANG "}) {
    EXPECT_NE(page.find(std::string("\n") + variable), std::string::npos) << variable;
  }
  for (const char* code : {".B 0\n", ".B 64\n", ".B 69\n", ".B 70\n", ".B 77\n", ".B 130, 143\n"}) {
    EXPECT_NE(page.find(code), std::string::npos) << code;
  }
}

TEST(Manual, CarriesTheVersionThatTheProgramPrints) {
  const std::string version = RunWith("--version");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(version, m, std::regex("evaluacion ([0-9]+\\.[0-9]+\\.[0-9]+)\n"))) << version;
  const std::string page = Whole(MANUAL_PAGE);
  ASSERT_TRUE(std::regex_search(page, std::regex("^\\.TH EVALUACION 1 \"[0-9]{4}-[0-9]{2}-[0-9]{2}\" \"sistema-evaluacion " +
                                                     m[1].str() + "\"")))
      << page.substr(0, page.find('\n'));
}

TEST(Completion, OffersExactlyTheLongOptionsOfHelp) {
  Names help = HelpOptions(RunWith("--help"));
  help.erase("-h");
  EXPECT_EQ(CompletedOptions(Whole(COMPLETION_SCRIPT)), help);
}

}  // namespace
