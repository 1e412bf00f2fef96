#include "runtime/text.h"

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::string_view_literals;

TEST(TextString, CutsLongValuesAndPadsShortOnesWithBlanks) {
  struct Case {
    std::string_view value;
    std::string_view shown;
  };
  const Case cases[] = {
      {"", "     "}, {"ab", "ab   "}, {"abcde", "abcde"}, {"abcdef", "abcde"}, {"  a", "  a  "},
  };
  for (const auto& c : cases) {
    rt::String<5> text("zzzzzzz");  // a longer value first: assigning must blank what it held
    text = c.value;
    EXPECT_EQ(text.View(), c.shown) << "value '" << c.value << "'";
    EXPECT_EQ(text.View().size(), 5U);
  }
}

TEST(TextString, ClippedAndBlankKeepLeadingBlanks) {
  EXPECT_EQ(rt::String<6>("  ab").Clipped(), "  ab");
  EXPECT_TRUE(rt::String<3>("   ").Blank());
  EXPECT_FALSE(rt::String<3>("  x").Blank());
}

TEST(TextCString, HoldsAtMostNMinusOneCharactersAndStopsAtNul) {
  struct Case {
    std::string_view value;
    std::string_view held;
  };
  const Case cases[] = {
      {"", ""}, {"abc", "abc"}, {"abcd", "abc"}, {"abcdefgh", "abc"}, {"a\0bc"sv, "a"}, {"\0abc"sv, ""},
  };
  for (const auto& c : cases) {
    rt::CString<4> text("xyz");  // an earlier value must not show through a shorter one
    text = c.value;
    EXPECT_EQ(text.View(), c.held) << "value of size " << c.value.size();
    EXPECT_EQ(text.Length(), c.held.size());
    EXPECT_EQ(std::strlen(text.CStr()), c.held.size());
  }
}

TEST(TextClip, DropsTrailingBlanksOnly) {
  struct Case {
    std::string_view text;
    std::string_view clipped;
  };
  const Case cases[] = {
      {"", ""}, {"   ", ""}, {"ab  ", "ab"}, {"  ab  ", "  ab"}, {"a b ", "a b"}, {"ab\t", "ab\t"},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::Clip(c.text), c.clipped) << "'" << c.text << "'";
}

TEST(TextUpper, FoldsAsciiAndLatin1LettersWrittenInUtf8) {
  struct Case {
    std::string_view text;
    std::string_view upper;
  };
  const Case cases[] = {
      {"", ""},
      {"abcxyz ABC 09_@[`{", "ABCXYZ ABC 09_@[`{"},
      {"acción", "ACCIÓN"},
      {"ñandú", "ÑANDÚ"},
      {"pingüino", "PINGÜINO"},
      {"áéíóú àèìòù âêîôû ãõ äëïöü", "ÁÉÍÓÚ ÀÈÌÒÙ ÂÊÎÔÛ ÃÕ ÄËÏÖÜ"},
      {"ç å æ ø ð þ ý", "Ç Å Æ Ø Ð Þ Ý"},
      {"ÿ", "Ÿ"},                              // its capital lies outside Latin-1
      {"ÑÁÉÍÓÚÜ", "ÑÁÉÍÓÚÜ"},                  // capitals stay
      {"÷ × ß µ ª º", "÷ × ß µ ª º"},          // signs, and letters with no Latin-1 capital
      {"¿qué? ¡sí!", "¿QUÉ? ¡SÍ!"},
      {"€ 日本", "€ 日本"},                      // outside Latin-1: as it is
      {"\xff\x80z\xe1", "\xff\x80Z\xe1"},       // not UTF-8: only the ASCII letter folds
      {"\xc3z", "\xc3Z"},                      // a lead byte without its continuation
      {"\xc3", "\xc3"},
      {"a\0b"sv, "A\0B"sv},
  };
  // Into a buffer reused from text to text, longer or shorter than the one before, the same.
  std::string reused = "lo que quedaba de la vez anterior, mas largo que cualquier caso";
  for (const auto& c : cases) {
    EXPECT_EQ(rt::Upper(c.text), c.upper) << "'" << c.text << "'";
    rt::UpperInto(c.text, reused);
    EXPECT_EQ(reused, c.upper) << "'" << c.text << "' into a reused buffer";
  }
}

TEST(TextSearchFold, FoldsCaseAndDropsAccentsTildesAndCedillas) {
  struct Case {
    std::string_view text;
    std::string_view folded;
  };
  const Case cases[] = {
      {"", ""},
      {"Plan de Accion", "PLAN DE ACCION"},
      {"acción", "ACCION"},
      {"ACCIÓN", "ACCION"},
      {"ñandú", "NANDU"},
      {"pingüino", "PINGUINO"},
      {"áéíóú àèìòù âêîôû ãõ äëïöü", "AEIOU AEIOU AEIOU AO AEIOU"},
      {"ÁÉÍÓÚ ÀÈÌÒÙ ÂÊÎÔÛ ÃÕ ÄËÏÖÜ", "AEIOU AEIOU AEIOU AO AEIOU"},
      {"ç å ø ý ÿ Ÿ", "C A O Y Y Y"},
      {"æ ð þ Æ Ð Þ", "Æ Ð Þ Æ Ð Þ"},        // letters of their own: upper case only
      {"÷ × ß µ", "÷ × ß µ"},                // signs, and letters with no capital
      {"¿qué? ¡sí!", "¿QUE? ¡SI!"},
      {"€ 日本 ó", "€ 日本 O"},              // outside Latin-1: as it is
      {"\xff\x80z\xe1", "\xff\x80Z\xe1"},  // not UTF-8: only the ASCII letter folds
      {"\xc3z", "\xc3Z"},                  // a lead byte without its continuation
      {"\xc3", "\xc3"},
      {"é\xc3", "E\xc3"},
      {"Ÿx", "YX"},                         // the letter after a capital Ÿ stays
      {"\xc5\x91 \xc2\xb8", "\xc5\x91 \xc2\xb8"},  // ő and a cedilla alone: neither is Ÿ
  };
  std::string reused = "lo que quedaba de la vez anterior, mas largo que cualquier caso";
  for (const auto& c : cases) {
    EXPECT_EQ(rt::SearchFold(c.text), c.folded) << "'" << c.text << "'";
    rt::SearchFoldInto(c.text, reused);
    EXPECT_EQ(reused, c.folded) << "'" << c.text << "' into a reused buffer";
  }
}

TEST(TextSameName, IgnoresCaseAndTrailingBlanksButNotLeadingOnes) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool same;
  };
  const Case cases[] = {
      {"Tulva", "TULVA", true},  {"tulva   ", "TULVA", true}, {"", "    ", true},
      {" tulva", "tulva", false}, {"tulva", "  tulva", false}, {"tulv", "tulva", false},
      {"tulva", "tulvb", false},  {"a b", "A  B", false},
      {"ñ", "Ñ", true},           {"acción", "ACCIÓN", true},   {"Planes de Acción  ", "PLANES DE ACCIÓN", true},
      {"pingüino", "PINGÜINO", true}, {"ÿ", "Ÿ", true},
      {"accion", "ACCIÓN", false},    // an accent is part of the letter
      {"ñ", "n", false},              {"ü", "Ú", false},        {"÷", "×", false},
      {"\xc3z", "\xc3Z", true},     {"\xe1", "\xc1", false},
      {"tulva", "xulva", false},      {"élan", "ÉLAN", true},   {"élan", "ÀLAN", false},  // the first letter counts too
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rt::SameName(c.a, c.b), c.same) << "'" << c.a << "' vs '" << c.b << "'";
    EXPECT_EQ(rt::SameName(c.b, c.a), c.same) << "'" << c.b << "' vs '" << c.a << "'";
  }
}

TEST(TextString, NeverCutsInsideACharacter) {
  struct Case {
    std::string_view value;
    std::string_view shown;
  };
  // Sizes are in bytes: "ó" takes two, "€" three, "😀" four.
  const Case cases[] = {
      {"Acción", "Acci "},    // half an "ó" would be left at byte 5
      {"Acció", "Acci "},     // six bytes
      {"Accó", "Accó"},       // exactly five
      {"Acci", "Acci "},
      {"ñññ", "ññ "},
      {"ab€", "ab€"},
      {"abc€", "abc  "},
      {"a😀", "a😀"},
      {"ab😀", "ab   "},
      {"abcd\xb3x", "abcd\xb3"},  // a stray continuation byte is no character to keep whole
  };
  for (const auto& c : cases) {
    rt::String<5> text(c.value);
    EXPECT_EQ(text.View(), c.shown) << "'" << c.value << "'";
  }
}

TEST(TextCString, NeverCutsInsideACharacter) {
  struct Case {
    std::string_view value;
    std::string_view held;
  };
  const Case cases[] = {
      {"Acción", "Acci"}, {"Acó", "Acó"}, {"ññ", "ññ"}, {"ñññ", "ññ"}, {"a€", "a€"}, {"ab€", "ab"},
      {"😀x", "😀"},      {"x😀", "x"},
  };
  for (const auto& c : cases) {
    rt::CString<5> text("xxxx");
    text = c.value;
    EXPECT_EQ(text.View(), c.held) << "'" << c.value << "'";
  }
}

TEST(TextInString, FindsThe1BasedPositionOrZero) {
  struct Case {
    std::string_view needle;
    std::string_view haystack;
    long step;
    long start;
    long position;
  };
  const Case cases[] = {
      {"x", "abc", 1, 1, 0},            // absent
      {"ab", "abc", 1, 1, 1},           // at the start
      {"bc", "abc", 1, 1, 2},           // at the end
      {"abc", "xxabc", 1, 1, 3},        // whole needle ending at the last byte
      {"abcd", "abc", 1, 1, 0},         // needle longer than haystack
      {"a", "", 1, 1, 0},               // empty haystack
      {"", "abc", 1, 1, 1},             // an empty needle occurs at start
      {"", "abc", 1, 3, 3},
      {"", "abc", 1, 4, 4},             // just past the last byte
      {"", "abc", 1, 5, 0},
      {"ab", "ababab", 1, 2, 3},        // start skips an earlier match
      {"ab", "ababab", 2, 2, 0},        // step lands only on "ba"
      {"a", "XaXa", 2, 1, 0},
      {"a", "XaXa", 2, 2, 2},
      {"c", "abcabc", 3, 1, 0},
      {"c", "abc", 0, 1, 3},            // step 0 counts as 1
      {"c", "abc", -3, 1, 3},           // so does a negative step
      {"a", "abc", 1, 0, 1},            // positions before 1 do not exist
      {"a", "abc", 1, -5, 1},
      {"b", "abcb", 2, -1, 0},          // -1, 1, 3: the series keeps its stride
      {"c", "abcb", 2, -1, 3},
      {"a", "abc", 1, 4, 0},            // start past the end
      {"a", "abc", 1, LONG_MAX, 0},
      {"a", "abc", 1, LONG_MIN, 1},
      {"a", "abc", LONG_MAX, 1, 1},
      {"c", "abc", LONG_MAX, 1, 0},
      {"c", "abc", LONG_MAX, LONG_MIN, 0},
  };
  for (const auto& c : cases) {
    // An exactly sized heap copy lets the address sanitizer catch any read past the end.
    auto copy = std::make_unique<char[]>(c.haystack.size() + 1);
    std::memcpy(copy.get(), c.haystack.data(), c.haystack.size());
    const std::string_view haystack(copy.get(), c.haystack.size());
    EXPECT_EQ(rt::InString(c.needle, haystack, c.step, c.start), c.position)
        << "'" << c.needle << "' in '" << c.haystack << "' step " << c.step << " start " << c.start;
  }
}

TEST(TextInString, DefaultsToStep1FromTheStart) { EXPECT_EQ(rt::InString("lva", "Tulva"), 3); }

TEST(TextZeroPadded, PadsDigitsToTheWidth) {
  struct Case {
    long value;
    int width;
    std::string_view text;
  };
  const Case cases[] = {
      {1, 3, "001"},     {0, 3, "000"},        {123, 3, "123"},
      {12345, 3, "12345"}, {7, 0, "7"},        {7, -2, "7"},
      {0, 0, "0"},       {-5, 3, "-005"},      {-1234, 2, "-1234"},
      {LONG_MIN, 1, "-9223372036854775808"},   {LONG_MAX, 20, "09223372036854775807"},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::ZeroPadded(c.value, c.width), c.text) << c.value << " width " << c.width;
}

TEST(TextSplit, GivesEveryFieldBetweenSeparatorsEmptyOnesToo) {
  struct Case {
    std::string_view text;
    char separator;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"", ',', {""}},
      {"ana", ',', {"ana"}},
      {"ana,demo,S", ',', {"ana", "demo", "S"}},
      {",,", ',', {"", "", ""}},
      {",ana,", ',', {"", "ana", ""}},
      {" a , b ", ',', {" a ", " b "}},  // blanks are part of the fields
      {"ana:ADM,x:y", ':', {"ana", "ADM,x", "y"}},  // only the separator given cuts
      {"a\0b"sv, '\0', {"a", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::Split(c.text, c.separator), c.fields) << "'" << c.text << "'";
}

}  // namespace
