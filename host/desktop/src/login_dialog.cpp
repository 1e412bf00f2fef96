#include "login_dialog.h"

#include <sodium.h>

#include <algorithm>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace host::desktop {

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
  message_ = new QLabel;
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

void LoginDialog::TryLogin() {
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
  message_->setText(text + (left == 1 ? QStringLiteral(" Queda 1 intento.") : QStringLiteral(" Quedan %1 intentos.").arg(left)));
  message_->show();
  // The dialog grows to show the whole message, wrapped, instead of cutting it.
  adjustSize();
  password_->setFocus();
}

}  // namespace host::desktop
