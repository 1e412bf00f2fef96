#include "login_dialog.h"

#include <sodium.h>

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace host::desktop {
namespace {

// The dialog's message is an alert to a screen reader: spoken when it shows, whatever has the focus.
class AlertLabel final : public QLabel {
 public:
  using QLabel::QLabel;
};

class AlertAccessible final : public QAccessibleWidget {
 public:
  explicit AlertAccessible(AlertLabel* label) : QAccessibleWidget(label, QAccessible::AlertMessage) {}
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return static_cast<const QLabel*>(widget())->text();
    return QAccessibleWidget::text(kind);
  }
};

QAccessibleInterface* AlertFactory(const QString& /*key*/, QObject* object) {
  if (auto* label = dynamic_cast<AlertLabel*>(object)) return new AlertAccessible(label);
  return nullptr;
}

}  // namespace

LoginDialog::LoginDialog(const QString& user, Check check, QWidget* parent)
    : QDialog(parent), check_(std::move(check)) {
  setWindowTitle(QStringLiteral("Acceso al Sistema de Evaluacion"));
  setObjectName(QStringLiteral("acceso"));
  // Wide enough for the caption, which the window manager draws beside its icon and buttons.
  const QFontMetrics metrics(font());
  setMinimumWidth(metrics.horizontalAdvance(windowTitle()) * 5 / 4 + 6 * metrics.height());
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  user_ = new QLineEdit(user);
  user_->setObjectName(QStringLiteral("usuario"));
  password_ = new QLineEdit;
  password_->setObjectName(QStringLiteral("clave"));
  password_->setEchoMode(QLineEdit::Password);
  // Keeps the password away from input methods and their history.
  password_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
  auto* userLabel = new QLabel(QStringLiteral("&Usuario:"));
  userLabel->setBuddy(user_);
  auto* passwordLabel = new QLabel(QStringLiteral("&Clave:"));
  passwordLabel->setBuddy(password_);
  form->addRow(userLabel, user_);
  form->addRow(passwordLabel, password_);
  layout->addLayout(form);
  static const bool factory = (QAccessible::installFactory(&AlertFactory), true);
  (void)factory;
  message_ = new AlertLabel;
  message_->setObjectName(QStringLiteral("mensaje"));
  message_->setWordWrap(true);
  message_->hide();
  layout->addWidget(message_);
  auto* buttons = new QDialogButtonBox;
  auto* enter = buttons->addButton(QStringLiteral("&Entrar"), QDialogButtonBox::AcceptRole);
  enter->setObjectName(QStringLiteral("entrar"));
  enter->setDefault(true);
  auto* cancel = buttons->addButton(QStringLiteral("C&ancelar"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("cancelar"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::TryLogin);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  if (user.isEmpty()) {
    user_->setFocus();
  } else {
    password_->setFocus();
  }
}

QString LoginDialog::User() const { return user_->text(); }

void LoginDialog::Say(const QString& text) {
  message_->setText(text);
  if (message_->isHidden()) {
    message_->show();  // which a screen reader hears as the alert showing
  } else {
    QAccessibleEvent shown(message_, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
  }
  // The dialog grows to show the whole message, wrapped, instead of cutting it.
  adjustSize();
}

void LoginDialog::TryLogin() {
  // An empty field is a request to fill it, not an attempt.
  if (user_->text().trimmed().isEmpty()) {
    Say(QStringLiteral("Escriba el usuario."));
    user_->setFocus();
    return;
  }
  if (password_->text().isEmpty()) {
    Say(QStringLiteral("Escriba la clave."));
    password_->setFocus();
    return;
  }
  const std::string user = user_->text().toStdString();
  // Every copy of the password made here is wiped whatever the check did with it, with a wipe
  // the compiler cannot drop as a store nobody reads.
  QString typed = password_->text();
  password_->clear();
  QByteArray bytes = typed.toUtf8();
  std::string password(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
  sodium_memzero(typed.data(), static_cast<std::size_t>(typed.size()) * sizeof(QChar));
  const auto refused = check_(user, password);
  if (!password.empty()) sodium_memzero(password.data(), password.size());
  password.clear();
  if (!refused) {
    accept();
    return;
  }
  ++failures_;
  if (failures_ >= Attempts) {
    exhausted_ = true;
    reject();
    return;
  }
  const int left = Attempts - failures_;
  // A message that ends without a full stop gets one before the count.
  QString text = QString::fromStdString(*refused);
  if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
  Say(text + (left == 1 ? QStringLiteral(" Queda 1 intento.") : QStringLiteral(" Quedan %1 intentos.").arg(left)));
  password_->setFocus();
}

}  // namespace host::desktop
