/*
 * Checks the dialog that MakeWindow builds, without the program around it: first what it shows,
 * then how it closes. Both tests find widgets by the object names that MakeWindow sets, so
 * renaming a label or the button breaks them.
 */
#include "window.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(Window, ShowsTheCallerButNotThePassword) {
  const kopre::Arguments arguments{"ana", "Clave-Muy-Secreta", "S", "ADM", "ACME"};
  auto window = kopre::MakeWindow(arguments);
  window->show();
  struct Expected {
    const char* label;
    const char* value;
  };
  for (const auto& e : {Expected{"Usuario", "ana"}, Expected{"Paso", "S"}, Expected{"Grupo", "ADM"},
                        Expected{"Compania", "ACME"}}) {
    auto* shown = window->findChild<QLabel*>(e.label);
    ASSERT_NE(shown, nullptr) << e.label;
    EXPECT_EQ(shown->text().toStdString(), e.value);
  }
  // Takes in the row captions too, which QFormLayout creates as labels of its own.
  for (auto* label : window->findChildren<QLabel*>()) {
    EXPECT_FALSE(label->text().contains("Clave-Muy-Secreta")) << label->text().toStdString();
  }
  EXPECT_FALSE(window->windowTitle().contains("Clave-Muy-Secreta"));
}

// A dialog to a screen reader; it ends by its button, Alt+C or Esc, each telling the program.
TEST(Window, EndsWhenClosedByMouseOrKeyboard) {
  enum class Way { Mouse, AltC, Esc };
  // Each way needs a fresh window, as the one before has been closed.
  for (const Way way : {Way::Mouse, Way::AltC, Way::Esc}) {
    const char* name = way == Way::Mouse ? "raton" : way == Way::AltC ? "Alt+C" : "Esc";
    auto window = kopre::MakeWindow({"ana", "x", "S", "ADM", "ACME"});
    // Counts the signal on which the window module quits the application.
    int finished = 0;
    QObject::connect(window.get(), &QDialog::finished, [&finished] { ++finished; });
    window->show();
    window->activateWindow();
    // Key events need the active window, so nothing is sent before it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(window.get());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->role(), QAccessible::Dialog);
    auto* close = window->findChild<QPushButton*>("cerrar");
    ASSERT_NE(close, nullptr);
    switch (way) {
      case Way::Mouse: QTest::mouseClick(close, Qt::LeftButton); break;
      // C is the mnemonic of the button's text, "&Cerrar".
      case Way::AltC: QTest::keyClick(window.get(), Qt::Key_C, Qt::AltModifier); break;
      case Way::Esc: QTest::keyClick(window.get(), Qt::Key_Escape); break;
    }
    // A mnemonic clicks the button a moment later (the button shows itself pressed first).
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000)) << name;
    // Hidden is not enough: finished must have come exactly once, neither missing nor repeated.
    EXPECT_EQ(finished, 1) << name;
  }
}

}  // namespace
