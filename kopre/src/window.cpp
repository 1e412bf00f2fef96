/*
 * Builds the dialog from ShownFields, which leaves out the password, and hands it over unshown;
 * the caller owns it and its widgets.
 */
#include "window.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kopre {

std::unique_ptr<QDialog> MakeWindow(const Arguments& arguments) {
  auto window = std::make_unique<QDialog>();
  window->setWindowTitle(QStringLiteral("Modulo de Administracion"));
  window->setObjectName(QStringLiteral("kopre"));
  auto* layout = new QVBoxLayout(window.get());
  // Has no parent until addLayout gives it to the window's layout.
  auto* form = new QFormLayout;
  for (const auto& [label, value] : ShownFields(arguments)) {
    auto* shown = new QLabel(QString::fromStdString(value));
    // Tests find each value by its label, without the colon.
    shown->setObjectName(QString::fromStdString(label));
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    form->addRow(QString::fromStdString(label + ":"), shown);
  }
  layout->addLayout(form);
  auto* close = new QPushButton(QStringLiteral("&Cerrar"));
  close->setObjectName(QStringLiteral("cerrar"));
  close->setDefault(true);
  // accept emits QDialog::finished, on which the window module quits the application.
  QObject::connect(close, &QPushButton::clicked, window.get(), &QDialog::accept);
  layout->addWidget(close, 0, Qt::AlignRight);
  window->setMinimumWidth(320);
  return window;
}

}  // namespace kopre
