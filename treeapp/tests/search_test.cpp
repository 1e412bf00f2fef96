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
  // The collapsed branches that open so that the highlighted rows show: those that hold the row
  // highlighted before and those that hold the find, as the list opens them.
  std::vector<long> opened;
};

// The tree as it opens: every entry with children collapsed (its level negative).
const std::vector<std::int32_t> OpenLevels = {-1, 2, -1, -2, 3, 3, 3, 3, -2, 3, 3, -3, 4, 4, 4, 3, 3, 3,
                                              3,  -2, 3, -2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, -1, 2, 2, 2};

const SearchCase SearchCases[] = {
    {"ContieneAccionEnTransacciones", false, 0, "accion", 4, {3}},
    {"ContieneAccionMayusculas", false, 4, "ACCION", 7, {3, 4}},
    {"ContieneDesdeLaSiguiente", false, 7, "AcCiOn", 11, {3, 4, 9}},
    {"ContieneEnRamaCerrada", false, 0, "Abiertas", 13, {3, 9, 12}},
    {"ContieneRepetidoSegundo", false, 19, "Factores de Evaluacion", 31, {3, 9, 22}},
    // The people typing write accents that the captions do not carry.
    {"ContieneConAcento", false, 5, "acci\u00f3n", 7, {3, 4}},
    {"ContieneMayusculasConAcento", false, 5, "ACCI\u00d3N", 7, {3, 4}},
    {"ContieneAsignacionConAcento", false, 0, "asignaci\u00f3n de  empleados", 24, {3, 22}},
    {"ExactoEvaluacion", true, 0, "evaluacion", 3, {}},
    {"ExactoEvaluacionSiguiente", true, 3, "evaluacion", 5, {3, 4}},
    {"ExactoConAcento", true, 0, "Plan de Acci\u00f3n", 7, {3, 4}},
    {"ExactoConBlancoDelante", true, 0, " evaluacion", 0, {}},
    {"ExactoParcialNoEncuentra", true, 0, "accion", 0, {}},
    {"ExactoConAcentoParcialNoEncuentra", true, 0, "acci\u00f3n", 0, {}},
    {"ContieneNada", false, 0, "zzz", 0, {}},
    {"ContieneOtraLetraNoEncuentra", false, 0, "acci\u00e1n", 0, {}},
    {"UltimaFilaResaltada", false, 36, "Administracion", 0, {33}},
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
  } else {
    const auto boxes = display->Messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Prompt(std::string(rt::Clip(c.find))));
    EXPECT_EQ(boxes[0].caption, "Search results");
    EXPECT_EQ(boxes[0].icon, rt::Icon::Exclamation);
    EXPECT_EQ(boxes[0].buttons, rt::Button::Yes | rt::Button::No);
    EXPECT_EQ(boxes[0].defaultButton, rt::Button::None);
  }
  // The search opens no branch; the list opens those that hold its highlighted row, and no other.
  std::vector<std::int32_t> levels = OpenLevels;
  for (const long row : c.opened) levels[static_cast<std::size_t>(row - 1)] = -levels[static_cast<std::size_t>(row - 1)];
  EXPECT_EQ(menu_test::Levels(Control(Field::List1)), levels);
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

// The only match is the last row, found and so read into the record buffer: the search again
// finds nothing after it, and from the top starts at row 1 and comes round to it, never at the
// record the buffer holds.
TEST_F(SearchPrompt, YesFromTheLastRowComesRoundToIt) {
  OpenMenu();
  Type(Field::loc_find, "Generar Ayuda");
  ASSERT_EQ(Control(Field::List1).selectedRow, 36);
  EXPECT_TRUE(display->Messages().empty());
  display->ScriptAnswer(rt::Button::Yes);
  display->ScriptAnswer(rt::Button::No);
  Type(Field::loc_find, "Generar Ayuda");
  EXPECT_EQ(display->Messages().size(), 1u);
  EXPECT_EQ(Control(Field::List1).selectedRow, 36);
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

// A find inside closed branches: the list opens them and scrolls the find to its top, as far as
// its rows let it (the last page stays full).
struct ShowCase {
  const char* name;
  int windowHeight;  // the list is the window's height less 62 after a find: 58 units, 7 rows
  const char* find;
  long found;
  std::vector<long> opened;
  long top;
};

const ShowCase ShowCases[] = {
    // Rows 1, 3, 4, 9 to 20, 22, 32 and 33 show: "Abiertas" has eleven below it.
    {"ArribaDelTodo", 120, "Abiertas", 13, {3, 9, 12}, 13},
    // Rows 1, 3, 4, 9, 20, 21, 22, 32 and 33 show: the last seven start at row 4.
    {"HastaLaUltimaPagina", 120, "informes de", 21, {3, 20}, 4},
    // Rows 1, 3 and 33 to 36 show: all of them fit.
    {"CabeEntera", 120, "generar", 36, {33}, 1},
    {"VentanaComoSeAbre", 362, "Abiertas", 13, {3, 9, 12}, 1},
};

class SearchShows : public MenuTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(SearchShows, TheFindShowsHighlightedAtTheTopOfTheList) {
  const ShowCase& c = GetParam();
  OpenMenu();
  display->Resize(window, 222, c.windowHeight);
  Settle();
  Type(Field::loc_find, c.find);
  const auto& tree = Control(Field::List1);
  EXPECT_EQ(tree.selectedRow, c.found);
  EXPECT_EQ(tree.layout.at.height, c.windowHeight - 62);
  EXPECT_EQ(tree.topRow, c.top);
  std::vector<std::int32_t> levels = OpenLevels;
  for (const long row : c.opened) levels[static_cast<std::size_t>(row - 1)] = -levels[static_cast<std::size_t>(row - 1)];
  EXPECT_EQ(menu_test::Levels(tree), levels);
  EXPECT_EQ(Control(Field::loc_find).value, tree.rows[static_cast<std::size_t>(c.found - 1)].text);
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchShows, ::testing::ValuesIn(ShowCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
