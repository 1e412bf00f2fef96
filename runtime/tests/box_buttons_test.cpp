/*
 * Checks how a message box is built from a set of button flags and how keys act on it. rt::Offered
 * turns the flags and a default into a box that holds the buttons in shown order and the index of
 * the marked one. rt::Dismissed and rt::BoxKey then work on that box: a key either yields the
 * button it answers with, or yields nullopt and may move the mark. The key tests therefore check
 * both the result and box.current.
 */
#include "runtime/box_buttons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using rt::Buttons;
namespace B = rt::Button;
namespace K = rt::Key;

struct OfferCase {
  const char* what;
  Buttons buttons;
  Buttons defaultButton;
  std::vector<Buttons> offered;  // in the order the box shows them
  // The default where the box offers it, otherwise the first button shown: Yes as default of
  // Retry|Cancel marks Retry.
  Buttons marked;
  // Cancel wins where offered; Yes|No and Ok|No give No, Abort|Retry|Ignore gives Abort, and a
  // lone Ok gives Ok.
  Buttons dismissed;  // Esc, or the box closed without a button
};

// The menu's boxes, the quit question and the plain message, as the menu and the displays describe
// them; then the order of all eight and a default the box does not offer.
const OfferCase OfferCases[] = {
    {"seguridad_si_cancelar", B::Yes | B::Cancel, B::Cancel, {B::Yes, B::Cancel}, B::Cancel, B::Cancel},
    {"busqueda_si_no_sin_defecto", B::Yes | B::No, B::None, {B::Yes, B::No}, B::Yes, B::No},
    {"salir_si_no", B::Yes | B::No, B::No, {B::Yes, B::No}, B::No, B::No},
    {"aceptar_solo", B::Ok, B::None, {B::Ok}, B::Ok, B::Ok},
    {"ninguno_es_aceptar", B::None, B::None, {B::Ok}, B::Ok, B::Ok},
    {"todos_en_su_orden",
     B::Help | B::Cancel | B::Ignore | B::Retry | B::Abort | B::No | B::Yes | B::Ok,
     B::Retry,
     {B::Ok, B::Yes, B::No, B::Abort, B::Retry, B::Ignore, B::Cancel, B::Help},
     B::Retry,
     B::Cancel},
    {"defecto_no_ofrecido", B::Retry | B::Cancel, B::Yes, {B::Retry, B::Cancel}, B::Retry, B::Cancel},
    {"anular_reintentar_omitir", B::Abort | B::Retry | B::Ignore, B::Ignore, {B::Abort, B::Retry, B::Ignore}, B::Ignore,
     B::Abort},
    {"aceptar_no", B::Ok | B::No, B::None, {B::Ok, B::No}, B::Ok, B::No},
};

class Offer : public testing::TestWithParam<OfferCase> {};

TEST_P(Offer, ButtonsInOrderTheDefaultMarkedAndWhatAClosingAnswers) {
  const auto& c = GetParam();
  auto box = rt::Offered(c.buttons, c.defaultButton);
  EXPECT_EQ(box.offered, c.offered);
  // Stops the case here, since the next line indexes with this value.
  ASSERT_LT(box.current, box.offered.size());
  EXPECT_EQ(box.offered[box.current], c.marked);
  EXPECT_EQ(rt::Dismissed(box), c.dismissed);
  EXPECT_EQ(rt::BoxKey(box, K::Esc), c.dismissed);
  EXPECT_EQ(rt::BoxKey(box, K::Enter), c.marked);
  EXPECT_EQ(rt::BoxKey(box, K::Space), c.marked);
}

// The text in `what` becomes part of the test name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Boxes, Offer, testing::ValuesIn(OfferCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(BoxButtons, TheTextsInTheOrderShown) {
  const std::vector<std::pair<Buttons, std::string>> expected = {
      {B::Ok, "&Aceptar"}, {B::Yes, "&Si"},          {B::No, "&No"},         {B::Abort, "A&bortar"},
      {B::Retry, "&Reintentar"}, {B::Ignore, "&Ignorar"}, {B::Cancel, "&Cancelar"}, {B::Help, "A&yuda"}};
  std::vector<std::pair<Buttons, std::string>> texts;
  for (const auto& button : rt::BoxButtons) texts.emplace_back(button.button, button.text);
  EXPECT_EQ(texts, expected);
}

// The underlined letter, alone or with Alt, answers with its button: A, S, N, b, R, I, C, y.
TEST(BoxButtons, TheUnderlinedLetterAnswersWithItsButton) {
  const std::pair<Buttons, char> letters[] = {{B::Ok, 'A'},    {B::Yes, 'S'},    {B::No, 'N'},     {B::Abort, 'B'},
                                              {B::Retry, 'R'}, {B::Ignore, 'I'}, {B::Cancel, 'C'}, {B::Help, 'Y'}};
  for (const auto& [button, letter] : letters) {
    // Ignore and Cancel come after Retry, so their letters must answer while the mark stays on
    // index 0.
    auto box = rt::Offered(button | B::Retry | B::Help, B::None);
    // With Yes in front, Retry and Help are both tried at index 1, away from the mark.
    if (button == B::Retry || button == B::Help) box = rt::Offered(button | B::Yes, B::None);
    EXPECT_EQ(rt::BoxKey(box, letter), button) << letter;
    EXPECT_EQ(rt::BoxKey(box, K::Alt | letter), button) << "Alt+" << letter;
    EXPECT_EQ(box.current, 0u) << "a letter moves no mark";
  }
}

TEST(BoxButtons, OtherKeysAnswerNothing) {
  auto box = rt::Offered(B::Yes | B::Cancel, B::Cancel);
  // S and C are offered here but carry the wrong modifiers; N and A belong to buttons this box
  // lacks.
  for (rt::KeyCode key : {K::Ctrl | 'S', K::Shift | 'S', K::Ctrl | K::Alt | 'C', rt::KeyCode{'N'}, rt::KeyCode{'A'},
                          K::F1, K::Up, K::Down, K::Home, K::Alt | K::Enter}) {
    EXPECT_EQ(rt::BoxKey(box, key), std::nullopt) << key;
    EXPECT_EQ(box.current, 1u) << key;
  }
}

TEST(BoxButtons, LeftRightAndTabMoveTheMarkRoundTheButtons) {
  auto box = rt::Offered(B::Yes | B::No | B::Cancel, B::No);
  ASSERT_EQ(box.current, 1u);
  // The steps share one box, so their order matters: the index runs 1, 2, 0, 1, 0, 2, 1, 0,
  // wrapping at both ends.
  const std::pair<rt::KeyCode, Buttons> steps[] = {
      {K::Right, B::Cancel}, {K::Right, B::Yes}, {K::Tab, B::No},  {K::Left, B::Yes},
      {K::Left, B::Cancel},  {K::Shift | K::Tab, B::No}, {K::Shift | K::Tab, B::Yes}};
  for (const auto& [key, marked] : steps) {
    EXPECT_EQ(rt::BoxKey(box, key), std::nullopt) << key;
    EXPECT_EQ(box.offered[box.current], marked) << key;
  }
  // Enter follows the moved mark, not the default No, while Esc ignores the mark.
  EXPECT_EQ(rt::BoxKey(box, K::Enter), B::Yes);
  EXPECT_EQ(rt::BoxKey(box, K::Esc), B::Cancel);
}

TEST(BoxButtons, ABoxOfOneButtonKeepsItsMark) {
  auto box = rt::Offered(B::Ok, B::None);
  // Moving round a single button lands on index 0 again, and still answers nothing.
  for (rt::KeyCode key : {K::Left, K::Right, K::Tab}) {
    EXPECT_EQ(rt::BoxKey(box, key), std::nullopt);
    EXPECT_EQ(box.current, 0u);
  }
}

}  // namespace
