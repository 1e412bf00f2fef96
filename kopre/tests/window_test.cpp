/*
 * Opens the real window and checks what it displays and how it closes. Values and the button are
 * found by the object names that MakeWindow gives them, so renaming one there breaks these tests.
 * A QApplication must exist before they run.
 */
#include "window.h"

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
  // Without a name this finds the row captions as well as the values.
  for (auto* label : window->findChildren<QLabel*>()) {
    EXPECT_FALSE(label->text().contains("Clave-Muy-Secreta")) << label->text().toStdString();
  }
  EXPECT_FALSE(window->windowTitle().contains("Clave-Muy-Secreta"));
}

TEST(Window, EndsWhenClosedByMouseOrKeyboard) {
  // Each round needs a new window, since the round before has closed its own.
  for (const bool keyboard : {false, true}) {
    auto window = kopre::MakeWindow({"ana", "x", "S", "ADM", "ACME"});
    window->show();
    window->activateWindow();
    // The shortcut is delivered only to an active window, and activation may take a moment.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* close = window->findChild<QPushButton*>("cerrar");
    ASSERT_NE(close, nullptr);
    if (keyboard) {
      // Alt+C is the mnemonic that "&Cerrar" gives the button.
      QTest::keyClick(window.get(), Qt::Key_C, Qt::AltModifier);
    } else {
      QTest::mouseClick(close, Qt::LeftButton);
    }
    // A mnemonic clicks the button a moment later (the button shows itself pressed first).
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000)) << (keyboard ? "teclado" : "raton");
  }
}

}  // namespace
