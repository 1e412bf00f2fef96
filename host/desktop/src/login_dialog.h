// The login dialog: user and password, checked by whoever runs the session; after three failed
// attempts the dialog gives up.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QDialog>

class QLabel;
class QLineEdit;

namespace host::desktop {

class LoginDialog : public QDialog {
  Q_OBJECT

 public:
  // Checks a user and password; nothing when admitted, else the message to show. It may wipe the
  // password it is given.
  using Check = std::function<std::optional<std::string>(const std::string& user, std::string& password)>;

  static constexpr int Attempts = 3;

  LoginDialog(const QString& user, Check check, QWidget* parent = nullptr);

  // Whether the dialog ended because every attempt failed.
  bool Exhausted() const { return exhausted_; }
  // The user admitted.
  QString User() const;

 private:
  void TryLogin();
  // Shows `text` as the dialog's message, announced to a screen reader.
  void Say(const QString& text);

  Check check_;
  QLineEdit* user_;
  QLineEdit* password_;
  QLabel* message_;
  int failures_ = 0;
  bool exhausted_ = false;
};

}  // namespace host::desktop
