// The search box: contains and exact mode, finds, misses, the prompt and the restart from row 1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu_fixture.h"

namespace {

using menu_test::MenuTest;
namespace Field = TULVA::treeapp::Field;

const std::string Prompt(const std::string& find) {
  return "'" + find + "' not found.\n\nContinue search from beginning?";
}

struct SearchCase {
  const char* name;
  bool exact;
  long highlighted;  // row highlighted before the search (0: none)
  const char* find;  // as typed
  long found;        // row found; 0: the prompt
};

const SearchCase SearchCases[] = {
    {"ContieneAccionEnTransacciones", false, 0, "accion", 4},
    {"ContieneAccionMayusculas", false, 4, "ACCION", 7},
    {"ContieneDesdeLaSiguiente", false, 7, "AcCiOn", 11},
    {"ContieneEnRamaCerrada", false, 0, "Abiertas", 13},
    {"ContieneRepetidoSegundo", false, 19, "Factores de Evaluacion", 31},
    {"ExactoEvaluacion", true, 0, "evaluacion", 3},
    {"ExactoEvaluacionSiguiente", true, 3, "evaluacion", 5},
    {"ExactoConBlancoDelante", true, 0, " evaluacion", 0},
    {"ExactoParcialNoEncuentra", true, 0, "accion", 0},
    {"ContieneNada", false, 0, "zzz", 0},
    {"UltimaFilaResaltada", false, 36, "Administracion", 0},
};

class Search : public MenuTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(Search, HighlightsTheNextMatchOrOffersToStartAgain) {
  const SearchCase& c = GetParam();
  OpenMenu();
  if (c.exact) {
    display->Check(window, Field::LOC_EXACT, true);
    Settle();
  }
  if (c.highlighted != 0) {
    display->Highlight(window, Field::List1, c.highlighted);
    Settle();
  }
  Type(Field::loc_find, c.find);
  const auto& tree = Control(Field::List1);
  if (c.found != 0) {
    EXPECT_EQ(tree.selectedRow, c.found);
    EXPECT_EQ(Shot()->focus, Field::List1);
    EXPECT_EQ(tree.layout.at.height, 300);  // back to its height after the one-row scroll
    // The search box follows the found entry.
    EXPECT_EQ(Control(Field::loc_find).value, tree.rows[static_cast<std::size_t>(c.found - 1)].text);
    EXPECT_TRUE(display->Messages().empty());
    // Branches stay as they were.
    EXPECT_EQ(tree.rows[11].level, -3);
  } else {
    const auto boxes = display->Messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Prompt(std::string(rt::Clip(c.find))));
    EXPECT_EQ(boxes[0].caption, "Search results");
    EXPECT_EQ(boxes[0].icon, rt::Icon::Exclamation);
    EXPECT_EQ(boxes[0].buttons, rt::Button::Yes | rt::Button::No);
    EXPECT_EQ(boxes[0].defaultButton, rt::Button::None);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Search, ::testing::ValuesIn(SearchCases),
                         [](const auto& info) { return std::string(info.param.name); });

using SearchPrompt = MenuTest;

TEST_F(SearchPrompt, ShowsTheTextAsTypedWithoutTrailingBlanks) {
  OpenMenu();
  Type(Field::loc_find, "AbC   ");
  const auto boxes = display->Messages();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, Prompt("AbC"));
}

TEST_F(SearchPrompt, YesSearchesAgainFromRowOneRowOneIncluded) {
  OpenMenu();
  display->Highlight(window, Field::List1, 36);
  Settle();
  display->ScriptAnswer(rt::Button::Yes);
  Type(Field::loc_find, "Administracion");
  EXPECT_EQ(display->Messages().size(), 1u);
  EXPECT_EQ(Control(Field::List1).selectedRow, 1);
  EXPECT_EQ(Control(Field::loc_find).value, "Administracion");
}

TEST_F(SearchPrompt, NoLeavesTheHighlightWhereItWas) {
  OpenMenu();
  display->Highlight(window, Field::List1, 30);
  Settle();
  display->ScriptAnswer(rt::Button::No);
  Type(Field::loc_find, "Generales");
  EXPECT_EQ(display->Messages().size(), 1u);
  EXPECT_EQ(Control(Field::List1).selectedRow, 30);
}

TEST_F(SearchPrompt, AcceptingAgainFindsTheNextEntryWithTheFoundText) {
  OpenMenu();
  Type(Field::loc_find, "Competencias para");
  EXPECT_EQ(Control(Field::List1).selectedRow, 18);
  // The box now holds "Competencias para Evaluacion"; accepting it as it stands goes on from 19.
  Type(Field::loc_find, Control(Field::loc_find).value);
  EXPECT_EQ(Control(Field::List1).selectedRow, 29);
}

TEST_F(SearchPrompt, AMissAsksAgainAfterEveryYes) {
  doubles::AnswerVerifiOthers(0);
  doubles::AnswerVerifi("Tulva:TreeApp", 1);
  OpenMenu();
  display->ScriptAnswer(rt::Button::Yes);
  display->ScriptAnswer(rt::Button::No);
  // Thirty entries, none of them the administration's.
  Type(Field::loc_find, "Administracion");
  EXPECT_EQ(display->Messages().size(), 2u);
}

}  // namespace
