#include "frame.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace host::desktop {

Frame::Frame(Hooks hooks, QWidget* parent) : QMainWindow(parent), hooks_(std::move(hooks)) {
  setWindowTitle(QStringLiteral("Procedimientos en curso - Sistema de Evaluacion"));
  setObjectName(QStringLiteral("marco"));
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  status_ = new QLabel(QStringLiteral("Iniciando el menu..."));
  status_->setObjectName(QStringLiteral("estado"));
  layout->addWidget(status_);
  list_ = new QTreeWidget;
  list_->setObjectName(QStringLiteral("procedimientos"));
  list_->setColumnCount(2);
  list_->setHeaderLabels({QStringLiteral("Hilo"), QStringLiteral("Procedimiento")});
  list_->setRootIsDecorated(false);
  list_->setAllColumnsShowFocus(true);
  list_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  layout->addWidget(list_);
  auto* buttons = new QHBoxLayout;
  showMenu_ = new QPushButton(QStringLiteral("&Mostrar menu"));
  showMenu_->setObjectName(QStringLiteral("mostrarMenu"));
  showMenu_->setDefault(true);
  auto* quit = new QPushButton(QStringLiteral("&Salir"));
  quit->setObjectName(QStringLiteral("salir"));
  buttons->addStretch();
  buttons->addWidget(showMenu_);
  buttons->addWidget(quit);
  layout->addLayout(buttons);
  setCentralWidget(central);
  connect(showMenu_, &QPushButton::clicked, this, [this] {
    if (!hooks_.showMenu) return;
    hooks_.showMenu();
    SetStatus(QStringLiteral("El menu se ha vuelto a mostrar."));
  });
  connect(quit, &QPushButton::clicked, this, &QWidget::close);
  resize(420, 260);
}

void Frame::Apply(const Happening& happening) {
  using Kind = Happening::Kind;
  switch (happening.kind) {
    case Kind::MenuStarted:
      SetStatus(QStringLiteral("El menu se ha iniciado."));
      break;
    case Kind::ProcedureLaunched:
      if (happening.thread != 0) notified_.emplace(happening.thread, std::string());
      SetStatus(QStringLiteral("El menu esta oculto: \"Mostrar menu\" lo vuelve a mostrar."));
      break;
    case Kind::ThreadEnded:
      notified_.erase(happening.thread);
      if (happening.menuShownAgain) SetStatus(QStringLiteral("El menu se ha vuelto a mostrar."));
      break;
    case Kind::MenuEnded:
      SetStatus(QStringLiteral("El menu ha terminado."));
      showMenu_->setEnabled(false);
      break;
    case Kind::None:
      break;
  }
  Refresh();
}

void Frame::Refresh() {
  std::map<rt::ThreadNumber, std::string> rows = notified_;
  if (hooks_.running) {
    for (const auto& procedure : hooks_.running()) rows[procedure.thread] = procedure.name;
  }
  // Keeps the highlighted thread where it was when the list changes.
  const auto* current = list_->currentItem();
  const QString kept = current != nullptr ? current->text(0) : QString();
  list_->clear();
  for (const auto& [thread, name] : rows) {
    auto* item = new QTreeWidgetItem(list_, {QString::number(thread), QString::fromStdString(name)});
    if (item->text(0) == kept) list_->setCurrentItem(item);
  }
}

std::vector<Procedure> Frame::Listed() const {
  std::vector<Procedure> listed;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    const auto* item = list_->topLevelItem(i);
    listed.push_back({item->text(0).toLong(), item->text(1).toStdString()});
  }
  return listed;
}

QString Frame::Status() const { return status_->text(); }

void Frame::SetStatus(const QString& text) {
  status_->setText(text);
}

void Frame::closeEvent(QCloseEvent* event) {
  if (!finished_) {
    finished_ = true;
    SetStatus(QStringLiteral("Cerrando todas las ventanas..."));
    showMenu_->setEnabled(false);
    exitCode_ = hooks_.finish ? hooks_.finish() : 0;
    emit finished(exitCode_);
  }
  event->accept();
}

}  // namespace host::desktop
