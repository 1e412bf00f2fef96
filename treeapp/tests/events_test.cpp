// The window's events: the buttons, the two lists, the host's events, the size, the hot keys,
// single nodes and the keys on the tree list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu_fixture.h"

namespace {

using namespace menu_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Events = MenuTest;

// The vector counts from 0, so levels[2] is row 3. After collapsing, a row is negative when the
// next row is deeper than it. Row 36 is the last: its next depth counts as 0, so it stays at 2.
TEST_F(Events, ExpandAllAndCollapseAllButtons) {
  OpenMenu();
  Press(Field::Button7);
  for (const auto level : Levels(Control(Field::List1))) EXPECT_GT(level, 0);
  Press(Field::Button8);
  const auto levels = Levels(Control(Field::List1));
  EXPECT_EQ(levels[0], -1);
  EXPECT_EQ(levels[2], -1);
  EXPECT_EQ(levels[11], -3);
  EXPECT_EQ(levels[35], 2);
}

TEST_F(Events, UserDefinedButtonStartsTheBrowseWithoutHidingOrNotifying) {
  WOX::OCULTAARBOL.Set("1");
  OpenMenu();
  // Takes away what the start-up sent, so the check at the end sees only what the button caused.
  Notifications();
  Press(Field::Button1);
  const auto starts = doubles::CallsTo("Start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].label, "PIRDA:BRWBAT");
  EXPECT_EQ(starts[0].stackBytes, 25000u);
  EXPECT_THAT(starts[0].arguments, IsEmpty());
  EXPECT_EQ(starts[0].caption, "Definidos por Usuario");
  EXPECT_FALSE(Shot()->hidden);
  EXPECT_TRUE(Notifications().empty());
}

// ?Button4 passes on ThreadNo as it stands: 0 before anything was launched, then the number of the
// thread that the last launch started.
TEST_F(Events, HideButtonHidesAndNotifiesWithTheLastThreadEvenWhenNone) {
  OpenMenu();
  Notifications();
  Press(Field::Button4);
  EXPECT_TRUE(Shot()->hidden);
  auto notes = Notifications();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].code, 2);
  EXPECT_EQ(notes[0].parameter, 0);

  // The handler for this event shows the hidden window again, which the second half of the test
  // needs before it can press and choose.
  rt::Post(99999, 0, menuThread);
  Settle();
  EXPECT_FALSE(Shot()->hidden);
  Press(Field::Button7);
  Choose(5);  // Dunf:SlcHEVE on a thread of its own
  const auto ran = doubles::CallsTo("DUNF:SLCHEVE");
  ASSERT_EQ(ran.size(), 1u);
  Press(Field::Button4);
  notes = Notifications();
  ASSERT_EQ(notes.size(), 1u);
  // Compares with the thread the procedure really ran on, not just with any number other than 0.
  EXPECT_EQ(notes[0].parameter, ran[0].runtimeThread);
}

// The handler calls Display whether or not the window was hidden, so the version grows even though
// nothing else changes.
TEST_F(Events, ShowAgainOnAShownWindowOnlyRedraws) {
  OpenMenu();
  const auto before = Shot()->version;
  rt::Post(99999, 0, menuThread);
  Settle();
  EXPECT_GT(Shot()->version, before);
  EXPECT_FALSE(Shot()->hidden);
}

// Each value gets a menu of its own, so a setting made for one cannot be seen in the other. A
// setting that was never made counts as 0.
TEST_F(Events, HostRequestSetsTheWindowSettingOnlyWhenTheSessionValueIsNotZero) {
  for (const std::int32_t value : {0, 7}) {
    SessionVariables session;
    session.SetLongAt(317, value);
    GLO::QVARIA.Set(session);
    OpenMenu();
    rt::Post(1024, 0, menuThread);
    Settle();
    const auto& settings = Shot()->settings;
    EXPECT_EQ(settings.count(TULVA::treeapp::Setting::WindowHost) ? settings.at(TULVA::treeapp::Setting::WindowHost) : 0,
              value != 0 ? 1 : 0);
    CloseMenu();
  }
}

// The list gets the window's width less 9 and its height less 89: 232 by 372 gives 223 by 283, and
// 222 by 362 gives 213 by 273. Its corner stays at 4, 61, and ?List2 does not change at all.
TEST_F(Events, TheTreeListFollowsTheWindowsSize) {
  OpenMenu();
  display->Resize(window, 232, 372);
  Settle();
  const auto& tree = Control(Field::List1);
  EXPECT_EQ(tree.layout.at, (rt::Rect{4, 61, 223, 283}));
  EXPECT_EQ(Control(Field::List2).layout.at, (rt::Rect{24, 18, 173, 10}));
  display->Resize(window, 222, 362);
  Settle();
  EXPECT_EQ(Control(Field::List1).layout.at, (rt::Rect{4, 61, 213, 273}));
  display->Resize(window, 232, 372);
  Settle();
  // Growing back by 10 each way must give exactly 10 more; a margin taken off the list's own size
  // would shrink it further with each change.
  const auto grown = Control(Field::List1).layout.at;
  EXPECT_EQ(grown.width - 213, 10);
  EXPECT_EQ(grown.height - 273, 10);
}

TEST_F(Events, HighlightCopiesTheRowsTextIntoTheSearchBox) {
  OpenMenu();
  display->Press(window, Field::Button7);  // every row shows, so Up and Down step one row
  Settle();
  display->Highlight(window, Field::List1, 24);
  Settle();
  // The text arrives as the row holds it, with both blanks after "de" kept.
  EXPECT_EQ(Control(Field::loc_find).value, "Asignacion de  Empleados a Evaluar");
  // Up and Down move the highlight; Enter accepts the highlighted row like a double click.
  display->KeyOn(window, Field::List1, rt::Key::Down);
  Settle();
  EXPECT_EQ(Control(Field::List1).selectedRow, 25);
  EXPECT_EQ(Control(Field::loc_find).value, "Tablas de Valoracion de Evaluaciones");
  display->KeyOn(window, Field::List1, rt::Key::Up);
  display->KeyOn(window, Field::List1, rt::Key::Up);
  Settle();
  // From 24, one Down gives 25 and two Ups give 23, the row that Enter then launches.
  EXPECT_EQ(Control(Field::List1).selectedRow, 23);
  display->KeyOn(window, Field::List1, rt::Key::Enter);
  Settle();
  const auto starts = doubles::CallsTo("Start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].label, "DUNF:BRWHEV");
}

// The same row is chosen twice. With exact mode off it is only selected in the expanded tree; with
// it on, the handler also posts an accepted event to the tree list, and that event launches the
// entry.
TEST_F(Events, FlatListShowsTheRowInTheExpandedTreeAndLaunchesItInExactMode) {
  OpenMenu();
  display->Choose(window, Field::List2, 17);  // "Tabla de Valoraciones": Dunf:SlcHETVv
  Settle();
  auto tree = Control(Field::List1);
  EXPECT_EQ(tree.selectedRow, 17);
  EXPECT_EQ(Shot()->focus, Field::List1);
  for (const auto level : Levels(tree)) EXPECT_GT(level, 0);
  // Must be checked before exact mode is switched on, since the second choice does start a thread.
  EXPECT_THAT(doubles::CallsTo("Start"), IsEmpty());

  display->Check(window, Field::LOC_EXACT, true);
  Settle();
  display->Choose(window, Field::List2, 17);
  Settle();
  const auto starts = doubles::CallsTo("Start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].label, "DUNF:SLCHETVV");
  EXPECT_THAT(starts[0].arguments, ElementsAre(""));
  EXPECT_EQ(starts[0].caption, "Tabla de Valoraciones");
  EXPECT_EQ(Control(Field::List1).selectedRow, 17);
}

// Expanding or collapsing changes the sign of one row's level and leaves its children alone. A
// request is ignored when the next row is not deeper or when the node is already in that state.
TEST_F(Events, SingleNodesExpandAndCollapseOnlyWhenTheyHaveChildren) {
  OpenMenu();
  display->ExpandNode(window, Field::List1, 3);  // "Evaluacion", the evaluation branch
  Settle();
  auto levels = Levels(Control(Field::List1));
  EXPECT_EQ(levels[2], 1);
  EXPECT_EQ(levels[3], -2);  // its children keep their own state
  EXPECT_EQ(levels[0], -1);
  // Row 3 is already at 1, so Right changes nothing there; only row 4 goes on to change, from -2
  // to 2.
  display->KeyOn(window, Field::List1, rt::Key::Right);  // on the highlighted row 3: already open
  display->ExpandNode(window, Field::List1, 4);
  Settle();
  EXPECT_EQ(Levels(Control(Field::List1))[3], 2);
  display->CollapseNode(window, Field::List1, 3);
  display->CollapseNode(window, Field::List1, 5);  // a leaf: stays as it is
  Settle();
  levels = Levels(Control(Field::List1));
  EXPECT_EQ(levels[2], -1);
  // Row 4 was opened before its parent was closed and stays at 2, so it shows open again when row
  // 3 is expanded.
  EXPECT_EQ(levels[3], 2);
  EXPECT_EQ(levels[4], 3);
  display->ExpandNode(window, Field::List1, 36);  // the last row has no children
  Settle();
  EXPECT_EQ(Levels(Control(Field::List1))[35], 2);
}

// Alt+F11, and F1 as in every program, whatever control has the focus.
TEST_F(Events, AltF11AndF1OpenTheServicesHelpForTheMenuItself) {
  OpenMenu();
  Key(rt::Key::AltF11);
  display->KeyOn(window, Field::List1, rt::Key::F1);
  Settle();
  display->KeyOn(window, Field::loc_find, rt::Key::F1);
  Settle();
  const auto help = doubles::CallsTo("O_TRAERTF");
  ASSERT_EQ(help.size(), 3u);
  // The three calls must be alike whichever control had the focus. The first argument has the
  // colon changed to an underscore, while the last keeps it; the application's name is passed with
  // its padding blanks.
  for (const auto& call : help) {
    EXPECT_THAT(call.arguments, ElementsAre("Tulva_TreeApp", "RRHH        ", "tulva", "Tulva:TreeApp"));
    EXPECT_EQ(call.runtimeThread, menuThread);
  }
  EXPECT_THAT(doubles::CallsTo("WOX045"), IsEmpty());
}

// One answer to the Alt+F12 question, with the check's reply in allowed. The last two fields are
// expectations: whether WOX045 is called and whether PROCESO ends up naming the menu.
struct DefinitionCase {
  const char* name;
  rt::Buttons answer;
  std::uint8_t allowed;
  bool defined;
  bool processSet;
};

// The second case shows that PROCESO is set before the check, so a refusal leaves it changed. In
// the third, Cancel stops before both steps although the check would have allowed them.
const DefinitionCase DefinitionCases[] = {
    {"SiPermitido", rt::Button::Yes, 1, true, true},
    {"SiRechazado", rt::Button::Yes, 0, false, true},
    {"Cancelar", rt::Button::Cancel, 1, false, false},
};

class SecurityDefinition : public MenuTest, public ::testing::WithParamInterface<DefinitionCase> {};

TEST_P(SecurityDefinition, AltF12AsksThenOpensTheDefinitionWhenAllowed) {
  const DefinitionCase& c = GetParam();
  WOX::CNFOPCION.Set("3.2 beta");
  doubles::AnswerVerifi("WOX045", c.allowed);
  OpenMenu();
  // Set after the menu is open because Init writes its own name into PROCESO; done earlier, the
  // value would be lost and the Cancel case would prove nothing.
  WOX::PROCESO.Set("Otro");
  // Init makes an O_VERIFI call of its own, which must not be counted with those of the hot key.
  doubles::ClearCalls();
  display->ScriptAnswer(c.answer);
  Key(rt::Key::AltF12);
  const auto boxes = display->Messages();
  ASSERT_EQ(boxes.size(), 1u);
  // Each "|" in the program's text becomes a line break in the message box.
  EXPECT_EQ(boxes[0].text, "Define Seguridad en tulva\n para el Procedimiento :\n ? Tulva:TreeApp");
  EXPECT_EQ(boxes[0].caption, "TULVA VERSION 3.2 beta");
  EXPECT_EQ(boxes[0].icon, rt::Icon::Information);
  EXPECT_EQ(boxes[0].buttons, rt::Button::Yes | rt::Button::Cancel);
  EXPECT_EQ(boxes[0].defaultButton, rt::Button::Cancel);
  EXPECT_EQ(boxes[0].style, 2u);
  EXPECT_EQ(WOX::PROCESO.Get().Clipped(), c.processSet ? "Tulva:TreeApp" : "Otro");
  if (c.answer == rt::Button::Yes) {
    // The order counts too: the check must come before the definition.
    std::vector<std::string> expected{"O_VERIFI WOX045"};
    if (c.defined) expected.push_back("WOX045 campos=0");
    EXPECT_EQ(menu_test::CallNames({"O_VERIFI", "WOX045"}), expected);
  } else {
    EXPECT_THAT(doubles::Calls(), IsEmpty());
  }
  // The menu goes on handling events.
  Press(Field::Button7);
  EXPECT_GT(Levels(Control(Field::List1))[0], 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, SecurityDefinition, ::testing::ValuesIn(DefinitionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Events, FailedReadOfTheAcceptedRowLaunchesNothing) {
  doubles::AnswerVerifiOthers(0);
  // The menu's own check has to pass, or Init would return Level::Refused and no window would
  // open.
  doubles::AnswerVerifi("Tulva:TreeApp", 1);
  OpenMenu();
  // Row 0 is no row: a posted accepted event with nothing highlighted.
  rt::Post(rt::Event::Accepted, Field::List1, menuThread);
  Settle();
  EXPECT_THAT(doubles::CallsTo("Start"), IsEmpty());
  // Still the start-up value: the handler returned before the line that changes this setting after
  // a launch.
  EXPECT_EQ(Shot()->settings.at(TULVA::treeapp::Setting::WindowLaunch), 0);
}

TEST_F(Events, EscLeavesTheMenuOpenWhileItsCloseBoxEndsIt) {
  OpenMenu();
  Press(Field::Button7);
  // Moves the highlight and takes the snapshot afterwards, so a return to the starting row would
  // be noticed.
  Key(rt::Key::Down);
  const auto before = Shot();
  Key(rt::Key::Esc);
  Key(rt::Key::Esc);
  // Still running, still shown, nothing else changed by the key.
  EXPECT_TRUE(rt::IsRunning(menuThread));
  EXPECT_FALSE(Shot()->hidden);
  EXPECT_EQ(Shot()->Control(Field::List1)->selectedRow, before->Control(Field::List1)->selectedRow);
  EXPECT_EQ(Levels(Control(Field::List1)), Levels(*before->Control(Field::List1)));
  CloseMenu();
  EXPECT_EQ(response, 2);
}

}  // namespace
