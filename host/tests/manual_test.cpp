// The manual page and the bash completion against the program itself: every option that --help
// prints is described in the manual's OPTIONS and completed by bash, and neither names an option
// the program does not have; the page carries the version --version prints.
#include <gtest/gtest.h>

#include <fstream>
#include <algorithm>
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
  while (std::getline(lines, line)) {
    if (line.rfind("  -", 0) != 0) continue;
    std::istringstream parts(line.substr(2, line.find(' ', 2) - 2));
    std::string name;
    while (std::getline(parts, name, ',')) {
      if (!name.empty()) names.insert(name);
    }
  }
  return names;
}

// Every option written in roff ("\-\-user", "\-h") on one line, as the reader sees it.
Names RoffOptions(const std::string& line) {
  Names names;
  for (std::size_t at = line.find("\\-"); at != std::string::npos; at = line.find("\\-", at)) {
    std::string name;
    while (at < line.size()) {
      if (line.compare(at, 2, "\\-") == 0) {
        name += '-';
        at += 2;
      } else if (line[at] >= 'a' && line[at] <= 'z') {
        name += line[at++];
      } else {
        break;
      }
    }
    if (name.find_first_not_of('-') != std::string::npos) names.insert(name);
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
    if (tag) names.merge(RoffOptions(line));
    tag = false;
  }
  return names;
}

// The options the completion offers after a "-": the word list of its compgen -W.
Names CompletedOptions(const std::string& script) {
  Names names;
  const auto branch = script.find("$cur == -* ]]");
  const auto open = script.find("compgen -W '", branch);
  EXPECT_NE(branch, std::string::npos) << "no branch for options in the completion";
  if (branch == std::string::npos || open == std::string::npos) return names;
  const auto first = open + std::string("compgen -W '").size();
  std::istringstream words(script.substr(first, script.find('\'', first) - first));
  std::string word;
  while (words >> word) {
    if (word[0] == '-') names.insert(word);
  }
  return names;
}

TEST(Manual, DescribesExactlyTheOptionsOfHelp) {
  const Names help = HelpOptions(RunWith("--help"));
  // What the program documents of itself, written out: a new option must reach the page too.
  const Names expected{"-h", "--help", "--version", "--settings", "--settings-info", "--user", "--group",
                       "--company", "--headless", "--terminal", "--web", "--listen", "--script", "--trace", "--set-password",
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
  const std::string prefix = "evaluacion ";
  ASSERT_EQ(version.rfind(prefix, 0), 0U) << version;
  ASSERT_EQ(version.back(), '\n') << version;
  const std::string number = version.substr(prefix.size(), version.size() - prefix.size() - 1);
  ASSERT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << version;
  ASSERT_EQ(std::count(number.begin(), number.end(), '.'), 2) << version;
  const std::string page = Whole(MANUAL_PAGE);
  const std::string title = page.substr(0, page.find('\n'));
  // .TH EVALUACION 1 "YYYY-MM-DD" "sistema-evaluacion X.Y.Z" ...
  const std::string head = ".TH EVALUACION 1 \"";
  ASSERT_EQ(title.rfind(head, 0), 0U) << title;
  const std::string date = title.substr(head.size(), 10);
  EXPECT_EQ(date.find_first_not_of("0123456789-"), std::string::npos) << title;
  EXPECT_EQ(std::count(date.begin(), date.end(), '-'), 2) << title;
  EXPECT_EQ(title.substr(head.size() + 10, std::string("\" \"sistema-evaluacion ").size() + number.size() + 1),
            "\" \"sistema-evaluacion " + number + "\"")
      << title;
}

TEST(Completion, OffersExactlyTheLongOptionsOfHelp) {
  Names help = HelpOptions(RunWith("--help"));
  help.erase("-h");
  EXPECT_EQ(CompletedOptions(Whole(COMPLETION_SCRIPT)), help);
}

}  // namespace
