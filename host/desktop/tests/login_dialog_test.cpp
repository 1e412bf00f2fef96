#include "login_dialog.h"

#include <optional>
#include <string>
#include <vector>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using host::desktop::LoginDialog;

struct Attempt {
  std::string user;
  std::string password;
};

// A session's check: admits one user with one password, and records what it was given.
struct Checker {
  // Copies, in call order; they stay readable after the dialog's own password string is wiped.
  std::vector<Attempt> seen;
  std::optional<std::string> operator()(const std::string& user, std::string& password) {
    // Recorded before the fill below, which overwrites the caller's string in place: a later copy
    // would hold only NULs.
    seen.push_back({user, password});
    const bool admitted = user == "ana" && password == "demo";
    // Keeps the contract of Session::Login, which wipes the password whatever the answer; the
    // length stays, so "demo" becomes four NULs.
    std::fill(password.begin(), password.end(), '\0');
    if (admitted) return std::nullopt;
    return std::string("Usuario o clave incorrectos.");
  }
};

struct Fixture {
  // Declared before the dialog, so it is built first and destroyed last: the dialog's callback
  // reaches it through `this`. For the same reason a Fixture must stay where it was built.
  Checker checker;
  LoginDialog dialog;
  // Both fields belong to the dialog; findChild gives null when no child has the name.
  QLineEdit* user;
  QLineEdit* password;

  explicit Fixture(const QString& defaultUser)
      : dialog(defaultUser, [this](const std::string& u, std::string& p) { return checker(u, p); }) {
    dialog.show();
    dialog.activateWindow();
    user = dialog.findChild<QLineEdit*>("usuario");
    password = dialog.findChild<QLineEdit*>("clave");
  }

  // Types into the fields and presses Enter, as a user at the keyboard does.
  void Enter(const Attempt& attempt) {
    user->clear();
    password->clear();
    QTest::keyClicks(user, QString::fromStdString(attempt.user));
    QTest::keyClicks(password, QString::fromStdString(attempt.password));
    QTest::keyClick(password, Qt::Key_Return);
  }
};

TEST(Login, ThePasswordFieldIsMasked) {
  Fixture f("ana");
  ASSERT_NE(f.user, nullptr);
  ASSERT_NE(f.password, nullptr);
  EXPECT_EQ(f.user->text(), "ana");
  EXPECT_EQ(f.password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(f.user->echoMode(), QLineEdit::Normal);
}

struct SequenceCase {
  const char* name;
  std::vector<Attempt> attempts;
  bool admitted;
  bool exhausted;
};

class Sequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(Sequence, ThreeFailuresEndTheDialog) {
  const auto& c = GetParam();
  Fixture f("");
  for (const auto& attempt : c.attempts) {
    // Checked before each attempt, so an early end is reported at the attempt it cut off.
    ASSERT_TRUE(f.dialog.isVisible()) << "el dialogo termino antes de tiempo";
    f.Enter(attempt);
    // Each attempt reaches the check with what was typed, and the field no longer holds it.
    ASSERT_FALSE(f.checker.seen.empty());
    EXPECT_EQ(f.checker.seen.back().user, attempt.user);
    EXPECT_EQ(f.checker.seen.back().password, attempt.password);
    EXPECT_TRUE(f.password->text().isEmpty());
  }
  // Equal counts also rule out a check that ran twice for one Enter.
  EXPECT_EQ(f.checker.seen.size(), c.attempts.size());
  EXPECT_FALSE(f.dialog.isVisible());
  // Rejected is the result of a cancelled dialog too, so Exhausted is what tells three failures
  // apart.
  EXPECT_EQ(f.dialog.result(), c.admitted ? QDialog::Accepted : QDialog::Rejected);
  EXPECT_EQ(f.dialog.Exhausted(), c.exhausted);
}

INSTANTIATE_TEST_SUITE_P(
    Attempts, Sequence,
    ::testing::Values(SequenceCase{"FirstRight", {{"ana", "demo"}}, true, false},
                      SequenceCase{"WrongThenRight", {{"ana", "demo1"}, {"ana", "demo"}}, true, false},
                      SequenceCase{"RightOnTheThird", {{"ana", "x"}, {"nadie", "demo"}, {"ana", "demo"}}, true, false},
                      SequenceCase{"ThreeWrong", {{"ana", "x"}, {"ana", "y"}, {"luis", "demo1"}}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Login, AFailureSaysSoAndKeepsTheDialogOpen) {
  Fixture f("ana");
  f.Enter({"ana", "mala"});
  auto* message = f.dialog.findChild<QLabel*>("mensaje");
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(message->isVisible());
  EXPECT_TRUE(message->text().contains("Usuario o clave incorrectos.")) << message->text().toStdString();
  // The password just typed must not be repeated on the screen.
  EXPECT_FALSE(message->text().contains("mala"));
  EXPECT_TRUE(f.dialog.isVisible());
}

// The message of a machine without users is long and ends without a full stop: it is shown
// whole, wrapped, and the count follows after a full stop.
TEST(Login, ALongRefusalIsShownWholeAndTheCountFollowsAfterAFullStop) {
  LoginDialog dialog("ana", [](const std::string&, std::string& password) -> std::optional<std::string> {
    std::fill(password.begin(), password.end(), '\0');
    return std::string("No hay usuarios: cree uno con evaluacion --set-password USUARIO");
  });
  dialog.show();
  auto* password = dialog.findChild<QLineEdit*>("clave");
  auto* message = dialog.findChild<QLabel*>("mensaje");
  ASSERT_NE(password, nullptr);
  ASSERT_NE(message, nullptr);
  QTest::keyClicks(password, "x");
  QTest::keyClick(password, Qt::Key_Return);
  // One failure out of three leaves 2, and the ". " comes from the dialog because the refusal has
  // no full stop.
  EXPECT_EQ(message->text().toStdString(),
            "No hay usuarios: cree uno con evaluacion --set-password USUARIO. Quedan 2 intentos.");
  ASSERT_TRUE(message->isVisible());
  // heightForWidth is the height the wrapped text needs at the label's present width; a lower
  // label would cut off lines.
  EXPECT_GE(message->height(), message->heightForWidth(message->width()));
  EXPECT_LE(message->geometry().bottom(), dialog.height());
}

// An empty user or password asks for it, uses no attempt and reaches no check; each message,
// the refusals too, is an alert to a screen reader, named by what it says (the AT-SPI run hears
// it come: tools/ci/a11y-check.py).
TEST(Login, AnEmptyFieldIsAskedForAndEveryMessageIsAnAlert) {
  Fixture f("");
  auto* message = f.dialog.findChild<QLabel*>("mensaje");
  ASSERT_NE(message, nullptr);
  std::vector<std::string> said;
  const auto say = [&] {
    QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(message);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
    EXPECT_EQ(alert->text(QAccessible::Name), message->text());
    EXPECT_TRUE(message->isVisible());
    said.push_back(message->text().toStdString());
  };
  f.Enter({"", "demo"});
  say();
  EXPECT_EQ(f.dialog.focusWidget(), f.user);
  f.Enter({"   ", "demo"});
  say();
  f.Enter({"ana", ""});
  say();
  EXPECT_EQ(f.dialog.focusWidget(), f.password);
  EXPECT_TRUE(f.checker.seen.empty()) << "un campo vacio llego a la comprobacion";
  // Still three attempts.
  f.Enter({"ana", "x"});
  say();
  f.Enter({"ana", "y"});
  say();
  EXPECT_TRUE(f.dialog.isVisible());
  EXPECT_EQ(f.checker.seen.size(), 2u);
  const std::vector<std::string> wanted = {
      "Escriba el usuario.",
      "Escriba el usuario.",
      "Escriba la clave.",
      "Usuario o clave incorrectos. Quedan 2 intentos.",
      "Usuario o clave incorrectos. Queda 1 intento.",
  };
  EXPECT_EQ(said, wanted);
  f.Enter({"ana", "demo"});
  EXPECT_EQ(f.dialog.result(), QDialog::Accepted);
}

TEST(Login, CancelIsNotAFailure) {
  Fixture f("ana");
  auto* cancel = f.dialog.findChild<QPushButton*>("cancelar");
  ASSERT_NE(cancel, nullptr);
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_EQ(f.dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(f.dialog.Exhausted());
  EXPECT_TRUE(f.checker.seen.empty());
}

TEST(Login, TheMouseWorksToo) {
  Fixture f("ana");
  // The user field keeps its prefilled "ana", so the password alone completes the pair.
  QTest::keyClicks(f.password, "demo");
  auto* enter = f.dialog.findChild<QPushButton*>("entrar");
  ASSERT_NE(enter, nullptr);
  QTest::mouseClick(enter, Qt::LeftButton);
  EXPECT_EQ(f.dialog.result(), QDialog::Accepted);
}

// The caption "Acceso al Sistema de Evaluacion" shows whole, beside the window manager's icon and
// three buttons, each at least a line high.
TEST(Login, IsWideEnoughForItsCaption) {
  Fixture f(QString{});
  EXPECT_EQ(f.dialog.windowTitle().toStdString(), "Acceso al Sistema de Evaluacion");
  const QFontMetrics metrics(f.dialog.font());
  // One line height for the icon and one for each of the three buttons: at 16 pixels a line, 64
  // more than the caption.
  const int needed = metrics.horizontalAdvance(f.dialog.windowTitle()) + 4 * metrics.height();
  // The width is polled with the event loop running, as a resize may arrive after show.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.dialog.width() >= needed; }, 2000)) << f.dialog.width() << " < " << needed;
}

}  // namespace
