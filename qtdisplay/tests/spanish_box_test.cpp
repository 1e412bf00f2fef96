// Message boxes and Qt's own texts speak Spanish, and a box is wide enough for its caption.
#include <QAbstractButton>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <functional>

#include "display_fixture.h"
#include "runtime/message.h"

namespace qtdisplay::testing {
namespace {

QMessageBox* OpenBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) return box;
  }
  return nullptr;
}

// Asks a box on the GUI thread; `look` sees it once it is up, and then it is answered with Esc.
void AskAndLook(const std::string& caption, rt::Buttons buttons, const std::function<void(QMessageBox*)>& look) {
  QTimer looker;
  looker.setInterval(1);
  bool seen = false;
  QObject::connect(&looker, &QTimer::timeout, [&] {
    QMessageBox* box = OpenBox();
    if (box == nullptr) return;
    looker.stop();
    seen = true;
    look(box);
    box->reject();
  });
  looker.start();
  try {
    (void)rt::Message("Define Seguridad en tulva", caption, rt::Icon::Information, buttons);
  } catch (const rt::NoAnswer&) {
  }
  EXPECT_TRUE(seen) << "no se abrio la caja";
}

struct ButtonCase {
  rt::Buttons runtime;
  QMessageBox::StandardButton qt;
  const char* text;  // without its accelerator
};

using SpanishBoxTest = DisplayTest;

// The suite's own names of the buttons, the ones the headless host answers with.
TEST_F(SpanishBoxTest, ButtonsCarryTheSuitesSpanishNames) {
  const ButtonCase cases[] = {{rt::Button::Yes, QMessageBox::Yes, "Si"},          {rt::Button::No, QMessageBox::No, "No"},
                              {rt::Button::Cancel, QMessageBox::Cancel, "Cancelar"}, {rt::Button::Ok, QMessageBox::Ok, "Aceptar"},
                              {rt::Button::Abort, QMessageBox::Abort, "Abortar"},   {rt::Button::Retry, QMessageBox::Retry, "Reintentar"},
                              {rt::Button::Ignore, QMessageBox::Ignore, "Ignorar"}, {rt::Button::Help, QMessageBox::Help, "Ayuda"}};
  for (const auto& group : {rt::Button::Yes | rt::Button::No | rt::Button::Cancel, rt::Button::Ok | rt::Button::Help,
                            rt::Button::Abort | rt::Button::Retry | rt::Button::Ignore}) {
    AskAndLook("Aviso", group, [&](QMessageBox* box) {
      for (const auto& c : cases) {
        QAbstractButton* button = box->button(c.qt);
        if ((group & c.runtime) == 0) {
          EXPECT_EQ(button, nullptr) << c.text;
          continue;
        }
        ASSERT_NE(button, nullptr) << c.text;
        EXPECT_EQ(button->text().remove(u'&').toStdString(), c.text);
      }
    });
  }
}

// Qt's own texts come from its Spanish translations: an entry's context menu.
TEST_F(SpanishBoxTest, QtsOwnTextsAreSpanish) {
  QLineEdit entry;
  std::unique_ptr<QMenu> menu(entry.createStandardContextMenu());
  QStringList texts;
  for (QAction* action : menu->actions()) texts << action->text().remove(u'&').section(u'\t', 0, 0);
  EXPECT_TRUE(texts.contains(QStringLiteral("Copiar"))) << texts.join(u',').toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("Pegar"))) << texts.join(u',').toStdString();
  EXPECT_FALSE(texts.contains(QStringLiteral("Copy"))) << texts.join(u',').toStdString();
}

// The Alt+F12 box: a short text and a longer caption, which the title bar shows whole.
TEST_F(SpanishBoxTest, ABoxIsWideEnoughForItsCaption) {
  for (const std::string caption : {"TULVA VERSION 3.2", "TULVA VERSION 3.2 - Sistema de Evaluacion de Desempeno"}) {
    AskAndLook(caption, rt::Button::Yes | rt::Button::Cancel, [&](QMessageBox* box) {
      const QFontMetrics metrics(box->font());
      // The caption, and beside it the window manager's icon and three buttons, each at least a line high.
      const int needed = metrics.horizontalAdvance(QString::fromStdString(caption)) + 4 * metrics.height();
      EXPECT_TRUE(QTest::qWaitFor([&] { return box->width() >= needed; }, 2000))
          << caption << ": " << box->width() << " < " << needed;
    });
  }
}

}  // namespace
}  // namespace qtdisplay::testing
