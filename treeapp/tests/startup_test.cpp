// The menu's start-up: the window as laid out, the order of the steps, the refused user, the
// control rules, the notification to thread 1, reopening at the saved procedure, the response.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/levels.h"
#include "menu_fixture.h"
#include "runtime/images.h"
#include "treeapp/tree_window.h"

namespace {

using namespace menu_test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using StartUp = MenuTest;

// Both the laid-out properties and the state after start-up are read from one snapshot, so every
// check sees the same moment. The table covers what the controls share; tips, fonts and formats
// follow one by one.
TEST_F(StartUp, OpensTheWindowAsLaidOutWithTheTreeCollapsed) {
  OpenMenu();
  ASSERT_NE(window, 0u);
  const auto shot = Shot();
  EXPECT_EQ(shot->caption, "Sistema de Evaluacion");
  EXPECT_EQ(shot->at.width, 222);
  EXPECT_EQ(shot->at.height, 362);
  EXPECT_EQ(shot->font.face, "MS Sans Serif");
  EXPECT_EQ(shot->font.points, 8);
  // One colour component per byte, the first in the lowest: 175 + 200 * 256 + 226 * 65536 =
  // 14862511.
  EXPECT_EQ(shot->colour, 175 | (200 << 8) | (226 << 16));
  EXPECT_FALSE(shot->hidden);

  // One expected control, looked up by number. The numbers in the table jump from 3 to 5, so it
  // makes no statement about a control 4.
  struct Laid {
    rt::FieldNo no;
    const char* name;
    rt::Rect at;
    const char* text;
    const char* icon;
  };
  const Laid controls[] = {
      {1, "?Button1", {3, 46, 216, 14}, "Definidos por Usuario", ""},
      {2, "?List1", {4, 61, 215, 300}, "", ""},
      {3, "?Sheet1", {3, 1, 216, 44}, "", ""},
      {5, "?LOC:EXACT", {199, 18, rt::DefaultSize, rt::DefaultSize}, "", ""},
      {6, "?loc:find", {7, 18, 14, 10}, "", ""},
      {7, "?List2", {24, 18, 173, 10}, "", ""},
      {8, "?Button7", {87, 30, 77, 14}, "&Expandir Todo", "expandir.ico"},
      {9, "?Button4", {169, 30, 42, 14}, "", "subir1.ico"},
      {10, "?Button8", {13, 30, 73, 14}, "Contraer Todo", "contraer.ico"},
  };
  for (const auto& want : controls) {
    SCOPED_TRACE(want.name);
    const auto* control = shot->Control(want.no);
    // A missing control must end the test here, because the next lines dereference the pointer.
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->layout.name, want.name);
    EXPECT_EQ(control->layout.at, want.at);
    EXPECT_EQ(control->text, want.text);
    EXPECT_EQ(control->layout.icon, want.icon);
  }
  const auto& tree = *shot->Control(Field::List1);
  EXPECT_EQ(tree.layout.format, "88L(2)*ITQ'Nombre del Procedimiento'");
  EXPECT_EQ(tree.layout.cursor, "mano.cur");
  ASSERT_TRUE(tree.layout.font.has_value());
  EXPECT_EQ(tree.layout.font->face, "Arial");
  EXPECT_EQ(tree.layout.font->weight, 700);
  EXPECT_EQ(tree.layout.background, 0xFFFFFF);
  EXPECT_EQ(shot->Control(Field::List2)->layout.format, "400L(2)|M@s100@");
  EXPECT_EQ(shot->Control(Field::loc_find)->layout.picture, "@s255");
  EXPECT_EQ(shot->Control(Field::loc_find)->layout.tip, "Buscar");
  EXPECT_EQ(shot->Control(Field::LOC_EXACT)->layout.tip, "Buscar Exactamente");
  EXPECT_EQ(shot->Control(Field::LOC_EXACT)->layout.message, "Exactamente");
  // The arrow button and the one-line list have no text; their tips name them, for the mouse and
  // for a screen reader.
  EXPECT_EQ(shot->Control(Field::Button4)->layout.tip, "Ocultar el menu");
  EXPECT_EQ(shot->Control(Field::List2)->layout.tip, "Resultado de la busqueda");
  EXPECT_EQ(shot->Control(Field::LOC_EXACT)->value, "0");
  EXPECT_EQ(shot->Control(Field::loc_find)->value, "");
  // The checks above compare only image names; this one makes sure that each name also resolves to
  // an image.
  for (const char* image : {"expandir.ico", "subir1.ico", "contraer.ico", "mano.cur"}) {
    EXPECT_TRUE(rt::FindImage(image).has_value()) << image;
  }

  // Collapsed: a row is collapsed exactly when the next row is deeper.
  EXPECT_THAT(Levels(tree), ElementsAreArray({-1, 2, -1, -2, 3, 3, 3, 3, -2, 3, 3, -3, 4, 4, 4, 3, 3, 3,
                                        3, -2, 3, -2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, -1, 2, 2, 2}));
  // rows counts from 0 while selectedRow counts from 1, so rows[23] below is row 24. The flat list
  // holds all 36 rows even while the tree is collapsed.
  EXPECT_EQ(tree.rows[0].text, "Administracion");
  EXPECT_EQ(shot->Control(Field::List2)->rows.size(), 36u);
  EXPECT_EQ(shot->Control(Field::List2)->rows[23].text, "Asignacion de  Empleados a Evaluar");
  EXPECT_EQ(shot->focus, Field::Button1);
  EXPECT_EQ(tree.settings.at(TULVA::treeapp::Setting::ListFirst), 10);
  EXPECT_EQ(shot->settings.at(TULVA::treeapp::Setting::WindowFirst), 16);
  EXPECT_EQ(shot->settings.at(TULVA::treeapp::Setting::WindowSecond), 19);
  EXPECT_EQ(shot->settings.at(TULVA::treeapp::Setting::WindowLaunch), 0);
  // Contains asks only that these keys are among the alerts; further alerts would not fail the
  // test.
  for (const rt::KeyCode key : {rt::Key::AltF12, rt::Key::AltF11, rt::Key::Esc}) {
    EXPECT_THAT(shot->alerts, ::testing::Contains(key));
  }
}

TEST_F(StartUp, AsksInOrderNotifiesThreadOneAndLeavesTheSharedStateAsAgreed) {
  // Starting from an empty process, the name found at the end must have been set during the run,
  // and no saved procedure can reopen the tree.
  WOX::PROCESO.Set("");
  doubles::AnswerLeerspr("1");
  OpenMenu(2);
  // CallNames shows one argument per call, for LEERSCC the closing SEGU, so its five entries look
  // alike. The loop below collects the control names to prove their order.
  EXPECT_THAT(menu_test::CallNames({"O_VERIFI", "LEERSPR", "LEERSCC"}),
              ElementsAre("O_VERIFI Tulva:TreeApp", "O_VERIFI KOPRE", "O_VERIFI KOPRE", "O_VERIFI KOPRE",
                          "O_VERIFI AYUDASDELSISTEMA", "O_VERIFI MIZ:BRWTHY", "O_VERIFI MIZ:TREEAYUDA",
                          "O_VERIFI MIZ:GENAYUDA", "LEERSPR Tulva:TreeApp", "LEERSCC SEGU", "LEERSCC SEGU",
                          "LEERSCC SEGU", "LEERSCC SEGU", "LEERSCC SEGU"));
  std::vector<std::string> controls;
  for (const auto& call : doubles::CallsTo("LEERSCC")) {
    EXPECT_EQ(call.arguments.size(), 4u);  // the optional fifth is never given
    // The group arrives padded with blanks, whereas the application name beside it is clipped.
    EXPECT_EQ(call.arguments[0], "RRHH        ");
    EXPECT_EQ(call.arguments[1], "Tulva:TreeApp");
    controls.push_back(call.arguments[2]);
  }
  EXPECT_THAT(controls, ElementsAre("?Button1", "?loc:find", "?Button7", "?Button4", "?Button8"));
  const auto notes = Notifications();
  // Exactly one notification is allowed, and the assertion also guards the indexing that follows.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].code, 1);
  EXPECT_EQ(notes[0].parameter, 0);
  EXPECT_EQ(notes[0].sender, menuThread);
  EXPECT_EQ(WOX::PROCESO.Get().Clipped(), "Tulva:TreeApp");
  // The menu has to end before requestAfter and response are checked. It was opened with request
  // 2, which must be back to 0 afterwards.
  CloseMenu();
  EXPECT_EQ(requestAfter, 0);
  EXPECT_EQ(response, RequestResponse::Cancelled);
}

TEST_F(StartUp, RefusedUserGetsNoWindowNoTreeAndTheFailedRunsResponse) {
  doubles::AnswerVerifi("Tulva:TreeApp", 0);
  // A value left over from an earlier run; the refused run must still end with Cancelled.
  RD71::GLOBALRESPONSE.Get() = 9;
  OpenMenu(1);
  EXPECT_EQ(window, 0u);
  ASSERT_TRUE(rt::WaitForEnd(menuThread, menu_test::Patience));
  // The thread has already ended, so the fixture must not go on holding its number.
  menuThread = 0;
  // LEERSPR is in the filter to show that a refused user's start-up stops before the control rules
  // are read. The process has been renamed all the same.
  EXPECT_THAT(menu_test::CallNames({"O_VERIFI", "LEERSPR"}), ElementsAre("O_VERIFI Tulva:TreeApp"));
  EXPECT_EQ(WOX::PROCESO.Get().Clipped(), "Tulva:TreeApp");
  EXPECT_EQ(requestAfter, 0);
  EXPECT_EQ(response, RequestResponse::Cancelled);
  EXPECT_TRUE(Notifications().empty());
  EXPECT_TRUE(display->OpenWindows().empty());
}

// ---- control rules

struct RuleCase {
  // Becomes the suffix of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  std::string switchAnswer;  // LEERSPR
  std::string ruleAnswer;    // LEERSCC for ?Button7
  // The request the menu is opened with; rules that start with 2 depend on it.
  std::uint8_t request;
  bool hidden;
  bool disabled;
};

// The first character decides when a rule applies: 1 applies with request 0, 2D disables with
// request 2 but not with request 1, and 0 has no effect. After a 1, D or d disables, while X, a
// blank or nothing hides; a 2 with a blank leaves the button alone even with request 2. The switch
// counts as on for "1" and also for "12", and as off for "0" or an empty answer.
const RuleCase RuleCases[] = {
    {"UnoD", "1", "1D", 0, false, true},
    {"Unod", "1", "1d", 0, false, true},
    {"UnoX", "1", "1X", 0, true, false},
    {"UnoBlanco", "1", "1 ", 0, true, false},
    {"UnoSolo", "1", "1", 0, true, false},
    {"DosDPeticion2", "1", "2D", 2, false, true},
    {"DosDOtraPeticion", "1", "2D", 1, false, false},
    {"DosBlancoPeticion2", "1", "2 ", 2, false, false},
    {"CeroD", "1", "0D", 2, false, false},
    {"ReglasApagadas", "0", "1D", 0, false, false},
    {"ReglasConTexto", "12", "1D", 0, false, true},
    {"ReglasVacias", "", "1D", 0, false, false},
};

class ControlRules : public MenuTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(ControlRules, RestrictTheExpandAllButtonAsTheServiceAnswers) {
  const RuleCase& rule = GetParam();
  // Both answers must be in place before OpenMenu, since the menu asks for them while it starts.
  doubles::AnswerLeerspr(rule.switchAnswer);
  doubles::AnswerLeerscc("?Button7", rule.ruleAnswer);
  OpenMenu(rule.request);
  const auto& button = Control(Field::Button7);
  EXPECT_EQ(button.hidden, rule.hidden);
  EXPECT_EQ(button.disabled, rule.disabled);
  // Only ?Button7 was given a rule, so a restriction on one of the others would mean the answer
  // was applied to the wrong control.
  for (const rt::FieldNo other : {Field::Button1, Field::loc_find, Field::Button4, Field::Button8}) {
    EXPECT_FALSE(Control(other).hidden || Control(other).disabled) << other;
  }
  // Whatever the switch, the definition receives the five control names.
  Key(rt::Key::AltF12);  // unanswered: as Cancel
  display->ScriptAnswer(rt::Button::Yes);
  Key(rt::Key::AltF12);
  // Two key presses but one call: the first, taken as Cancel, must not reach the definition.
  const auto defined = doubles::CallsTo("WOX045");
  ASSERT_EQ(defined.size(), 1u);
  EXPECT_THAT(defined[0].arguments,
              ElementsAre("?Button1", "?loc:find", "?Button7", "?Button4", "?Button8", "campos=0"));
}

INSTANTIATE_TEST_SUITE_P(Answers, ControlRules, ::testing::ValuesIn(RuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- reopening at the procedure last in use

TEST_F(StartUp, ReopensExpandedAtTheEntryOfTheSavedProcedure) {
  // Must be set before the menu opens, because start-up reads the saved name and then replaces it
  // with its own.
  WOX::PROCESO.Set("Dunf:SlcFTE");
  OpenMenu();
  const auto& tree = Control(Field::List1);
  ASSERT_EQ(tree.selectedRow, 19);
  EXPECT_EQ(tree.rows[18].text, "Factores de Evaluacion");
  EXPECT_EQ(Shot()->focus, Field::List1);
  // A negative level marks a collapsed row, so positive levels throughout mean the whole tree is
  // expanded, not just the branch of row 19.
  for (const auto& row : tree.rows) EXPECT_GT(row.level, 0) << row.text;
}

TEST_F(StartUp, SavedProcedureWithoutAnEntryLeavesTheTreeCollapsed) {
  for (const char* saved : {"", "Dunf:NoExiste"}) {
    SCOPED_TRACE(saved);
    // Set again on each pass, since the previous start-up left its own process name here.
    WOX::PROCESO.Set(saved);
    OpenMenu();
    const auto& tree = Control(Field::List1);
    // 0 means that no row is highlighted; the focus then stays on the first button instead of
    // moving to the tree.
    EXPECT_EQ(tree.selectedRow, 0);
    EXPECT_EQ(tree.rows[0].level, -1);
    EXPECT_EQ(Shot()->focus, Field::Button1);
    CloseMenu();
  }
}

// ---- the rights and Run with a procedure number

TEST_F(StartUp, RunWithAProcedureNumberTakesRequestSixWithoutRights) {
  struct Rights {
    std::uint8_t adi, mod, bor, ver;
    std::uint8_t request;  // what the runner receives for request 1
  };
  // Any one of adi or ver keeps request 1, and no rights at all turn it into 6. The pair 128 and
  // 128 is expected to count as none: their sum, 256, is 0 in eight bits.
  for (const Rights rights : {Rights{1, 0, 0, 0, 1}, Rights{0, 0, 0, 0, 6}, Rights{128, 128, 0, 0, 6},
                              Rights{0, 0, 0, 1, 1}}) {
    WOX::A_ADI.Set(rights.adi);
    WOX::A_MOD.Set(rights.mod);
    WOX::A_BOR.Set(rights.bor);
    WOX::A_VERONLY.Set(rights.ver);
    std::uint8_t received = 0;
    std::uint16_t number = 0;
    rt::ThreadNumber thread = rt::Start(
        [&] {
          // The window is prepared before the object is built on it. Kill runs whatever Init
          // returns, but Run only after CarryOn; otherwise number would stay 0 and the check for 7
          // would fail.
          TULVA::treeapp::TreeApp app;
          app.PrepareWindow();
          TULVA::treeapp::TreeWindowClass object(app);
          // Stands in for launching a procedure: it records what Run passes on and returns 1.
          object.SetProcedureRunner([&](std::uint16_t n, std::uint8_t request) {
            number = n;
            received = request;
            return std::uint8_t{1};
          });
          if (object.Init() == Level::CarryOn) object.Run(7, 1);
          object.Kill();
        },
        0, "rights");
    // The thread writes number and received by reference, so they may be read only once it has
    // ended.
    ASSERT_TRUE(rt::WaitForEnd(thread, menu_test::Patience));
    EXPECT_EQ(number, 7);
    EXPECT_EQ(received, rights.request);
  }
}

// ---- the administration program's arguments, composed once at start-up

struct ArgumentsCase {
  const char* name;
  const char* password;
  const char* paso;
  std::string expected;
};

// An empty password leaves nothing between its commas, but an empty step leaves one blank, giving
// "JPEREZ,, ,EVAL,ACME". Trailing blanks of the password are dropped and inner ones kept: "a b "
// becomes "a b".
const ArgumentsCase ArgumentsCases[] = {
    {"Completos", "clave", "S", "JPEREZ,clave,S,EVAL,ACME"},
    {"SinClaveNiPaso", "", "", "JPEREZ,, ,EVAL,ACME"},
    {"ClaveConBlancos", "a b ", "N", "JPEREZ,a b ,N,EVAL,ACME"},
};

class RunArguments : public MenuTest, public ::testing::WithParamInterface<ArgumentsCase> {};

TEST_P(RunArguments, JoinUserPasswordStepGroupAndCompanyWithCommas) {
  // Password and step are set before the thread starts, because Init composes the text from the
  // values it finds.
  GLO::PASSWORD.Set(GetParam().password);
  WOX::PASO.Set(GetParam().paso);
  std::string arguments;
  const rt::ThreadNumber thread = rt::Start(
      [&] {
        TULVA::treeapp::TreeApp app;
        app.PrepareWindow();
        TULVA::treeapp::TreeWindowClass object(app);
        // The text is copied out inside the thread, as app is destroyed when the lambda returns.
        // If Init does not carry on, it stays empty and the comparison fails.
        if (object.Init() == Level::CarryOn) arguments = app.RunArguments.Clipped();
        object.Kill();
      },
      0, "arguments");
  ASSERT_TRUE(rt::WaitForEnd(thread, menu_test::Patience));
  EXPECT_EQ(arguments, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Session, RunArguments, ::testing::ValuesIn(ArgumentsCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
