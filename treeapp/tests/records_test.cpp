// The menu's records as the menu shows them: a fresh menu's search box, check box and thread
// number, and captions of the caption field's full length and longer, as the help generator may
// leave them in the tree. (That menus share no records is the load test's sixteen menus at once.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "menu_fixture.h"

namespace {

using menu_test::MenuTest;
namespace Field = TULVA::treeapp::Field;

using Records = MenuTest;

TEST_F(Records, AFreshMenuHasABlankSearchTextTheExactFlagOffAndNoThread) {
  OpenMenu();
  EXPECT_EQ(Control(Field::loc_find).value, "");
  EXPECT_EQ(Control(Field::LOC_EXACT).value, "0");
  EXPECT_EQ(Control(Field::List1).selectedRow, 0);
  Notifications();
  Press(Field::Button4);  // reports the latest launched thread: none yet
  const auto notes = Notifications();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].code, 2);
  EXPECT_EQ(notes[0].parameter, 0);
}

struct CaptionCase {
  const char* name;
  std::size_t written;
  std::size_t shown;
};

const CaptionCase CaptionCases[] = {
    {"UnoMenos", 99, 99},
    {"Justo", 100, 100},
    {"UnoMas", 101, 100},
    {"MuyLargo", 300, 100},
};

class Captions : public MenuTest, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(Captions, KeepOneHundredCharactersAndCutTheRest) {
  const std::size_t written = GetParam().written;
  doubles::OnGenAyuda([written](rt::Queue<MenuEntry>& menu) {
    menu.Get(35);
    menu.Buffer().TEXTO = std::string(written - 1, 'a') + "z";
    menu.Put();
  });
  OpenMenu();
  Press(Field::Button7);
  Choose(36);  // "Generar Ayuda sobre...": Miz:GenAyuda
  const std::string expected = written == GetParam().shown ? std::string(written - 1, 'a') + "z"
                                                            : std::string(GetParam().shown, 'a');
  EXPECT_EQ(Texts().at(34), expected);
  EXPECT_EQ(Control(Field::List2).rows.at(34).text, expected);
}

INSTANTIATE_TEST_SUITE_P(Lengths, Captions, ::testing::ValuesIn(CaptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
