/*
 * Checks the text table of TranslatorClass, both through direct lookups and through
 * TranslateWindow, which rewrites the caption and control texts of a window. A text with no entry
 * must come back unchanged, so an empty or killed table leaves a window as it was. The last test
 * uses one translator from two threads at once.
 */
#include "classlib/translator_class.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/layout.h"
#include "runtime/window.h"

namespace {

constexpr rt::FieldNo OkButton = 1;
constexpr rt::FieldNo NamePrompt = 2;

rt::WindowLayout TwoControls() {
  rt::WindowLayout layout;
  layout.name = "Tulva001";
  layout.caption = "Menú de evaluación";
  rt::ControlLayout button;
  button.no = OkButton;
  button.name = "?OkButton";
  button.kind = rt::ControlKind::Button;
  button.text = "&Aceptar";
  rt::ControlLayout prompt;
  prompt.no = NamePrompt;
  prompt.name = "?Nombre:Prompt";
  prompt.kind = rt::ControlKind::Prompt;
  prompt.text = "Nombre:";
  layout.controls = {button, prompt};
  return layout;
}

// Gathers the window's three texts so that one comparison covers them all, and a failure prints
// them side by side.
struct WindowTexts {
  std::string caption, button, prompt;
  friend bool operator==(const WindowTexts&, const WindowTexts&) = default;
  // GoogleTest finds this operator and uses it to print both values when an EXPECT_EQ fails.
  friend std::ostream& operator<<(std::ostream& out, const WindowTexts& t) {
    return out << '{' << t.caption << " | " << t.button << " | " << t.prompt << '}';
  }
};

// Field number 0 addresses the window's caption; the controls are numbered from 1.
WindowTexts TextsOf(const rt::Window& window) {
  return {window.Text(0), window.Text(OkButton), window.Text(NamePrompt)};
}

TEST(TranslatorWindow, EmptyTableChangesNothing) {
  rt::Window window(TwoControls());
  TranslatorClass translator;
  translator.Init();
  translator.TranslateWindow(window);
  // The ampersand in "&Aceptar" is part of the text and must survive too.
  EXPECT_EQ(TextsOf(window), (WindowTexts{"Menú de evaluación", "&Aceptar", "Nombre:"}));
  EXPECT_EQ(translator.Translate("&Aceptar"), "&Aceptar");
}

TEST(TranslatorWindow, TranslatesCaptionAndControlTextsThatHaveAnEntry) {
  rt::Window window(TwoControls());
  TranslatorClass translator;
  translator.Init();
  translator.AddTranslation("Menú de evaluación", "Evaluation menu");
  translator.AddTranslation("&Aceptar", "&OK");
  translator.AddTranslation("Cancelar", "Cancel");  // on no control: harmless
  translator.TranslateWindow(window);
  // "Nombre:" has no entry, so the prompt keeps its text while the caption and the button change.
  EXPECT_EQ(TextsOf(window), (WindowTexts{"Evaluation menu", "&OK", "Nombre:"}));

  // Kill empties the table: a second window keeps its own texts.
  translator.Kill();
  // A fresh window is needed because the first one already holds the translated texts.
  rt::Window other(TwoControls());
  translator.TranslateWindow(other);
  EXPECT_EQ(TextsOf(other), (WindowTexts{"Menú de evaluación", "&Aceptar", "Nombre:"}));
}

TEST(TranslatorText, MatchesWholeTextsExactly) {
  TranslatorClass translator;
  translator.AddTranslation("Salir", "Exit");
  translator.AddTranslation("Salir", "Quit");  // a later entry replaces the earlier one
  // The empty text is a key like the others: once it has an entry, it is translated as well.
  translator.AddTranslation("", "never");
  struct {
    const char* text;
    const char* expected;
  } const cases[] = {{"Salir", "Quit"}, {"salir", "salir"}, {"Salir ", "Salir "}, {"&Salir", "&Salir"}, {"", "never"}};
  // A difference in case, a trailing space or a leading ampersand is enough to miss the entry for
  // "Salir", and the text then comes back as given.
  for (const auto& c : cases) EXPECT_EQ(translator.Translate(c.text), c.expected) << '"' << c.text << '"';
}

// The two threads run in no fixed order, so a lookup may come before or after its entry is added.
// For i = 7 both "t7" and "T7" are right, but a mixed or damaged string is not.
TEST(TranslatorText, SharedByThreadsWhileTheTableGrows) {
  TranslatorClass translator;
  constexpr int Entries = 200;
  std::thread writer([&] {
    for (int i = 0; i < Entries; ++i) translator.AddTranslation("t" + std::to_string(i), "T" + std::to_string(i));
  });
  std::thread reader([&] {
    for (int i = 0; i < Entries; ++i) {
      const std::string got = translator.Translate("t" + std::to_string(i));
      EXPECT_TRUE(got == "t" + std::to_string(i) || got == "T" + std::to_string(i)) << got;
    }
  });
  writer.join();
  reader.join();
  // After both joins the table is complete, so the last entry, number 199 of 0 to 199, must now be
  // found.
  EXPECT_EQ(translator.Translate("t199"), "T199");
}

}  // namespace
