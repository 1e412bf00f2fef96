/*
 * Checks the command line from its text to what is shown, without starting the program. One table
 * feeds plain text to ParseArgumentText; another builds a writable argv, parses it with
 * ParseCommandLine and then lets HidePassword overwrite it, in that order, since hiding needs the
 * parsed user and password to find its place. The last tests check that ShownFields and ShownText
 * leave the password out and that control characters come out escaped.
 */
#include "arguments.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct TextCase {
  const char* name;
  const char* text;
  kopre::Arguments expected;
};

class ParseText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ParseText, GivesEachFieldInOrder) {
  const auto& c = GetParam();
  const auto got = kopre::ParseArgumentText(c.text);
  EXPECT_EQ(got.user, c.expected.user);
  EXPECT_EQ(got.password, c.expected.password);
  EXPECT_EQ(got.step, c.expected.step);
  EXPECT_EQ(got.group, c.expected.group);
  EXPECT_EQ(got.company, c.expected.company);
}

// PasswordWithCommas splits into eight fields. The last three are step, group and company, and
// fields 1 to 4 ("a", "b", an empty one and "c") are joined again to "a,b,,c". OnlyCommas has four
// commas and so exactly five empty fields, which is not enough for that folding.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ParseText,
    ::testing::Values(
        TextCase{"AllFive", "ana,demo,S,ADM,ACME", {"ana", "demo", "S", "ADM", "ACME"}},
        // An empty password and a blank step flag: the menu's argument text then reads
        // user, two commas, one blank, a comma, group, a comma and company.
        TextCase{"EmptyPasswordBlankStep", "JPEREZ,, ,EVAL,ACME", {"JPEREZ", "", " ", "EVAL", "ACME"}},
        TextCase{"OnlyUser", "ana", {"ana", "", "", "", ""}},
        TextCase{"MissingTail", "ana,demo,S", {"ana", "demo", "S", "", ""}},
        TextCase{"Nothing", "", {"", "", "", "", ""}},
        TextCase{"OnlyCommas", ",,,,", {"", "", "", "", ""}},
        TextCase{"PasswordWithCommas", "ana,a,b,,c,S,ADM,ACME", {"ana", "a,b,,c", "S", "ADM", "ACME"}},
        TextCase{"BlanksKept", " ana ,demo, S,ADM , ACME SA", {" ana ", "demo", " S", "ADM ", " ACME SA"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Owns writable copies of argument texts, as a program receives them.
class Argv {
 public:
  // The pointers are taken once the strings are in their final place, and they lead into storage_
  // itself. Changing the size of storage_ later, or copying an Argv, would leave pointers to the
  // wrong strings. The closing null ends the list as in a real argv and is not counted by argc().
  explicit Argv(std::vector<std::string> arguments) : storage_(std::move(arguments)) {
    for (auto& argument : storage_) pointers_.push_back(argument.data());
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(storage_.size()); }
  char** argv() { return pointers_.data(); }
  // Reads each string up to its first NUL and leaves out the program's name. The '|' keeps the
  // borders between arguments visible, where ParseCommandLine puts a blank.
  std::string Joined() const {
    std::string joined;
    for (std::size_t i = 1; i < storage_.size(); ++i) joined += (i > 1 ? "|" : "") + std::string(storage_[i].c_str());
    return joined;
  }

 private:
  std::vector<std::string> storage_;
  std::vector<char*> pointers_;
};

struct ArgvCase {
  const char* name;
  std::vector<std::string> arguments;
  kopre::Arguments expected;
  const char* hidden;  // the arguments after the password was hidden, '|' between them
};

class ParseArgv : public ::testing::TestWithParam<ArgvCase> {};

TEST_P(ParseArgv, JoinsSplitValuesAndHidesThePassword) {
  const auto& c = GetParam();
  Argv argv(c.arguments);
  const auto got = kopre::ParseCommandLine(argv.argc(), argv.argv());
  EXPECT_EQ(got.user, c.expected.user);
  EXPECT_EQ(got.password, c.expected.password);
  EXPECT_EQ(got.step, c.expected.step);
  EXPECT_EQ(got.group, c.expected.group);
  EXPECT_EQ(got.company, c.expected.company);
  // This must follow the parse, because it writes into the same characters that the parse reads.
  // The fields in `got` are copies and keep the password.
  kopre::HidePassword(argv.argc(), argv.argv(), got);
  EXPECT_EQ(argv.Joined(), c.hidden);
}

// In PasswordWithBlank the joined text is "ana,de mo,S,ADM,ACME": the password starts at position
// 4 and ends before 9. Positions 4 and 5 are the end of the first argument, 6 is the gap that
// belongs to no argument, and 7 and 8 open the second, which gives "ana,**|**,S,ADM,ACME".
INSTANTIATE_TEST_SUITE_P(
    Programs, ParseArgv,
    ::testing::Values(
        ArgvCase{"OneArgument", {"KoPRE.exe", "ana,demo,S,ADM,ACME"}, {"ana", "demo", "S", "ADM", "ACME"},
                 "ana,****,S,ADM,ACME"},
        ArgvCase{"CompanyWithBlank", {"KoPRE.exe", "ana,demo,S,ADM,ACME", "SA"},
                 {"ana", "demo", "S", "ADM", "ACME SA"}, "ana,****,S,ADM,ACME|SA"},
        ArgvCase{"PasswordWithBlank", {"KoPRE.exe", "ana,de", "mo,S,ADM,ACME"},
                 {"ana", "de mo", "S", "ADM", "ACME"}, "ana,**|**,S,ADM,ACME"},
        // The user's own name inside the password is hidden only where the password stands.
        ArgvCase{"PasswordRepeatsUser", {"KoPRE.exe", "ana,ana,S,ADM,ana"}, {"ana", "ana", "S", "ADM", "ana"},
                 "ana,***,S,ADM,ana"},
        ArgvCase{"NoArguments", {"KoPRE.exe"}, {"", "", "", "", ""}, ""},
        ArgvCase{"NoPassword", {"KoPRE.exe", "ana,,S"}, {"ana", "", "S", "", ""}, "ana,,S"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Shown, NeverThePassword) {
  const kopre::Arguments arguments{"ana", "s3creto-Largo", "S", "ADM", "ACME"};
  const auto fields = kopre::ShownFields(arguments);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"Usuario", "ana"}, {"Paso", "S"}, {"Grupo", "ADM"}, {"Compania", "ACME"}};
  // Comparing the whole list fixes the order and the labels too, and an added field would fail
  // here.
  EXPECT_EQ(fields, expected);
  const auto text = kopre::ShownText(arguments);
  EXPECT_EQ(text.find("s3creto-Largo"), std::string::npos) << text;
  for (const auto& [label, value] : expected) {
    EXPECT_NE(text.find(label + ": " + value), std::string::npos) << text;
  }
}

TEST(Shown, ControlCharactersReachTheTerminalEscaped) {
  struct Case {
    std::string user;
    std::string shown;
  };
  // Each escaped byte becomes its two hexadecimal digits, so a backslash, 0x5C, is written as
  // \x5C. The bytes of "ñ" lie above 0x7F and pass unchanged, because Printable compares them as
  // unsigned values; as signed ones they would be negative and count as control characters.
  const Case cases[] = {{"ana\x1b[2J", "ana\\x1B[2J"},
                        {"ana\rluis", "ana\\x0Dluis"},
                        {"a\nb\tc\x7f", "a\\x0Ab\\x09c\\x7F"},
                        {"a\\x1B", "a\\x5Cx1B"},  // a backslash written by hand is not taken for an escape
                        {"ñandu", "ñandu"}};
  for (const auto& c : cases) {
    const auto text = kopre::ShownText({c.user, "clave", "S", "ADM", "ACME"});
    EXPECT_NE(text.find("  Usuario: " + c.shown + "\n"), std::string::npos) << text;
    // The line break is not among these characters, since ShownText ends its own lines with it;
    // the check above covers the one inside a value.
    for (const char control : std::string("\x1b\r\t\x7f")) EXPECT_EQ(text.find(control), std::string::npos) << text;
  }
}

}  // namespace
