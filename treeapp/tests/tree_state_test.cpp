// The tree's shape and the search's position across a sequence of actions: highlights, launches and
// searches leave the branches as they are, an expander acts on its own row whatever row is
// highlighted, after a restart from the top the next search goes on after the find, and a node
// that closes over the highlighted row takes the highlight, so keys and searches go on from it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu_fixture.h"

namespace {

using namespace menu_test;
using ::testing::Each;
using ::testing::Gt;

using TreeState = MenuTest;

TEST_F(TreeState, HighlightsLaunchesAndSearchesLeaveTheBranchesAsTheyAre) {
  OpenMenu();
  Press(Field::Button7);
  display->Highlight(window, Field::List1, 3);  // "Evaluacion", a heading
  Settle();
  EXPECT_THAT(Levels(Control(Field::List1)), Each(Gt(0))) << "tras resaltar una cabecera";
  display->Highlight(window, Field::List1, 9);  // "Consultas", another
  Settle();
  EXPECT_THAT(Levels(Control(Field::List1)), Each(Gt(0))) << "tras resaltar otra cabecera";
  Choose(5);  // "Evaluacion": Dunf:SlcHEVE
  EXPECT_THAT(Levels(Control(Field::List1)), Each(Gt(0))) << "tras lanzar";
  Type(Field::loc_find, "Procesos");  // row 12, a heading
  ASSERT_EQ(Control(Field::List1).selectedRow, 12);
  EXPECT_THAT(Levels(Control(Field::List1)), Each(Gt(0))) << "tras buscar";
}

TEST_F(TreeState, ANodeThatClosesOverTheHighlightTakesItForKeysAndSearches) {
  OpenMenu();
  Press(Field::Button7);
  display->Highlight(window, Field::List1, 14);  // "Cerradas", under "Procesos de Evaluacion" (12)
  Settle();
  display->CollapseNode(window, Field::List1, 12);  // a click on its expander
  Settle();
  EXPECT_EQ(Control(Field::List1).selectedRow, 12);
  EXPECT_EQ(Control(Field::loc_find).value, "Procesos de Evaluacion");
  display->KeyOn(window, Field::List1, rt::Key::Down);
  Settle();
  EXPECT_EQ(Control(Field::List1).selectedRow, 16) << "Down pasa sobre la rama cerrada";

  display->Highlight(window, Field::List1, 14);  // inside the closed node: it opens again
  Settle();
  ASSERT_EQ(Control(Field::List1).selectedRow, 14);
  ASSERT_GT(Levels(Control(Field::List1))[11], 0);
  Press(Field::Button8);  // "Contraer Todo"
  EXPECT_EQ(Control(Field::List1).selectedRow, 3) << "la rama \"Evaluacion\" toma el resaltado";
  EXPECT_EQ(Control(Field::loc_find).value, "Evaluacion");
  display->KeyOn(window, Field::List1, rt::Key::Up);
  Settle();
  EXPECT_EQ(Control(Field::List1).selectedRow, 1) << "Up va a \"Administracion\"";
  display->KeyOn(window, Field::List1, rt::Key::Down);
  Settle();
  ASSERT_EQ(Control(Field::List1).selectedRow, 3);
  // From the node: the first find is row 6, not row 22 after the old highlight.
  Type(Field::loc_find, "Valoracion de");
  EXPECT_EQ(Control(Field::List1).selectedRow, 6);
  EXPECT_EQ(Control(Field::loc_find).value, "Valoracion de Evaluacion");
  EXPECT_TRUE(display->Messages().empty());
}

TEST_F(TreeState, AnExpanderActsOnItsOwnRowWhateverRowIsHighlighted) {
  OpenMenu();
  Press(Field::Button7);
  display->Highlight(window, Field::List1, 9);  // "Consultas"
  Settle();
  display->CollapseNode(window, Field::List1, 1);  // "Administracion"
  Settle();
  auto levels = Levels(Control(Field::List1));
  EXPECT_EQ(levels[0], -1);
  EXPECT_EQ(levels[8], 2);
  display->ExpandNode(window, Field::List1, 1);
  Settle();
  levels = Levels(Control(Field::List1));
  EXPECT_EQ(levels[0], 1);
  EXPECT_EQ(levels[8], 2);
  EXPECT_EQ(Control(Field::List1).selectedRow, 9);
}

// The last row has no children, whatever deeper row an expander read before it.
TEST_F(TreeState, TheLastRowNeverCollapses) {
  OpenMenu();
  Press(Field::Button7);
  display->CollapseNode(window, Field::List1, 12);  // "Procesos de Evaluacion", depth 3, children of 4
  display->ExpandNode(window, Field::List1, 12);
  display->CollapseNode(window, Field::List1, 36);
  Settle();
  const auto levels = Levels(Control(Field::List1));
  EXPECT_EQ(levels[11], 3);
  EXPECT_EQ(levels[35], 2);
  EXPECT_THAT(levels, Each(Gt(0)));
}

TEST_F(TreeState, AfterARestartFromTheTopTheNextSearchGoesOnAfterTheFind) {
  OpenMenu();
  display->Highlight(window, Field::List1, 36);
  Settle();
  display->ScriptAnswer(rt::Button::Yes);
  Type(Field::loc_find, "accion");  // nothing after row 36; Yes: "Transacciones", row 4
  ASSERT_EQ(display->Messages().size(), 1u);
  ASSERT_EQ(Control(Field::List1).selectedRow, 4);
  Type(Field::loc_find, "accion");  // from row 5: "Plan de Accion"
  EXPECT_EQ(Control(Field::List1).selectedRow, 7);
  Type(Field::loc_find, "accion");  // from row 8: "Planes de Accion"
  EXPECT_EQ(Control(Field::List1).selectedRow, 11);
  EXPECT_EQ(display->Messages().size(), 1u);
}

}  // namespace
