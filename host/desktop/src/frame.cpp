/*
 * Lists the running procedures above two buttons and turns the closing of the window into the end
 * of the run. Events come in through Apply, which updates the status line and `notified_` and then
 * calls Refresh, where those threads are merged with what the `running` hook reports. The list is
 * also what closeEvent goes by: it refreshes the rows first and asks ConfirmClose only if there
 * are some. The session is reached through the hooks alone, and an empty hook is tolerated. Once
 * `finished_` is set it stays set.
 */
#include "frame.h"

#include <algorithm>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace host::desktop {

const QString Frame::QuestionText = QStringLiteral("Hay procedimientos abiertos. Cerrarlos todos y salir?");

// QRect's right() and bottom() are the last pixel inside, hence the + 1 here. With an area of
// 1000x800 at 0,0, a menu of 300x200 at 100,100 and a size of 700x300, the right spot (400,100)
// would end at x 1099 and the left one starts at -600, so the answer is the one below, (100,300).
std::optional<QPoint> Frame::SpotBeside(const QRect& menu, const QSize& size, const QRect& available) {
  // Level with the menu's top, but pushed up as far as needed for the bottom edge to stay inside.
  // A window taller than the area is held at its top and then fails the contains test.
  const int middleY = std::max(available.top(), std::min(menu.top(), available.bottom() + 1 - size.height()));
  const int middleX = std::max(available.left(), std::min(menu.left(), available.right() + 1 - size.width()));
  const QPoint spots[] = {{menu.right() + 1, middleY},
                          {menu.left() - size.width(), middleY},
                          {middleX, menu.bottom() + 1},
                          {middleX, menu.top() - size.height()}};
  for (const QPoint& spot : spots) {
    const QRect place(spot, size);
    if (available.contains(place) && !place.intersects(menu)) return spot;
  }
  return std::nullopt;
}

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
  list_->setAccessibleName(QStringLiteral("Procedimientos en curso"));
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
    const MenuBack back = hooks_.showMenu ? hooks_.showMenu() : MenuBack::Nothing;
    switch (back) {
      case MenuBack::Nothing:
        SetStatus(QStringLiteral("No hay menu que mostrar."));
        break;
      case MenuBack::Asked:
        SetStatus(QStringLiteral("Mostrando el menu..."));
        break;
      case MenuBack::Restored:
        SetStatus(QStringLiteral("El menu estaba minimizado: se ha restaurado."));
        break;
      case MenuBack::Raised:
        SetStatus(QStringLiteral("El menu se ha traido al frente."));
        break;
      // Forgets the earlier end, so that a close refused later does not offer to start a menu that
      // is already starting.
      case MenuBack::Restarted:
        menuEnded_ = false;
        SetStatus(QStringLiteral("Iniciando el menu de nuevo..."));
        break;
    }
  });
  connect(quit, &QPushButton::clicked, this, &QWidget::close);
  // Wide enough for the caption, which the window manager draws beside its icon and buttons.
  const QFontMetrics metrics(font());
  // With a caption 400 pixels wide and a font height of 16 this gives 500 + 96 = 596; a caption of
  // 200 gives 346, and the minimum of 420 wins.
  resize(std::max(420, metrics.horizontalAdvance(windowTitle()) * 5 / 4 + 6 * metrics.height()), 260);
}

void Frame::Apply(const Happening& happening) {
  using Kind = Happening::Kind;
  switch (happening.kind) {
    case Kind::MenuStarted:
      menuEnded_ = false;
      showMenu_->setEnabled(!finished_);
      SetStatus(QStringLiteral("El menu se ha iniciado."));
      break;
    case Kind::ProcedureLaunched:
      // The name stays empty until the `running` hook reports the thread and Refresh puts its
      // title in the row; until then the row shows just the number. Thread 0 gets no row.
      if (happening.thread != 0) notified_.emplace(happening.thread, std::string());
      SetStatus(QStringLiteral("El menu esta oculto: \"Mostrar menu\" lo vuelve a mostrar."));
      break;
    case Kind::ThreadEnded:
      notified_.erase(happening.thread);
      if (happening.menuShownAgain) SetStatus(QStringLiteral("El menu se ha vuelto a mostrar."));
      break;
    case Kind::MenuEnded:
      menuEnded_ = true;
      SetStatus(QStringLiteral("El menu ha terminado."));
      showMenu_->setEnabled(false);
      break;
    case Kind::None:
      break;
  }
  Refresh();
}

// Both the map and the list are in ascending thread order, which lets one pass match them. With 3,
// 5, 7 listed and 3, 7, 9 wanted, 3 stays, 5 is deleted on the way to 7, 7 stays and 9 is inserted
// at the end.
void Frame::Refresh() {
  std::map<rt::ThreadNumber, std::string> rows = notified_;
  if (hooks_.running) {
    for (const auto& procedure : hooks_.running()) rows[procedure.thread] = procedure.Title();
  }
  // In place: a row that stays keeps its item, so the highlight stays on it and what a screen
  // reader holds of the list stays valid; only rows that went are taken out and new ones put in.
  int at = 0;
  for (const auto& [thread, name] : rows) {
    const QString number = QString::number(thread);
    while (at < list_->topLevelItemCount() && list_->topLevelItem(at)->text(0).toLong() < thread) {
      // Taking an item out hands its ownership to the caller, so it is deleted here.
      delete list_->takeTopLevelItem(at);
    }
    QTreeWidgetItem* item = at < list_->topLevelItemCount() ? list_->topLevelItem(at) : nullptr;
    if (item == nullptr || item->text(0) != number) {
      item = new QTreeWidgetItem({number, QString()});
      list_->insertTopLevelItem(at, item);
    }
    if (item->text(1) != QString::fromStdString(name)) item->setText(1, QString::fromStdString(name));
    ++at;
  }
  while (list_->topLevelItemCount() > at) delete list_->takeTopLevelItem(at);
}

std::vector<std::pair<rt::ThreadNumber, std::string>> Frame::Listed() const {
  std::vector<std::pair<rt::ThreadNumber, std::string>> listed;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    const auto* item = list_->topLevelItem(i);
    listed.push_back({item->text(0).toLong(), item->text(1).toStdString()});
  }
  return listed;
}

QString Frame::Status() const { return status_->text(); }

void Frame::MenuShown() { SetStatus(QStringLiteral("El menu se ha vuelto a mostrar.")); }

void Frame::SetStatus(const QString& text) {
  status_->setText(text);
}

bool Frame::ConfirmClose() {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Salir del Sistema de Evaluacion"), QuestionText,
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName(QStringLiteral("pregunta"));
  box.button(QMessageBox::Yes)->setText(QStringLiteral("&Si"));
  box.button(QMessageBox::No)->setText(QStringLiteral("&No"));
  // Enter and Esc keep the procedures: closing them is asked for in so many words.
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  // exec() runs an event loop of its own, in which another close can arrive, such as the one
  // queued when the menu ends. The flag makes closeEvent ignore it instead of opening a second
  // question.
  asking_ = true;
  box.exec();
  asking_ = false;
  return box.clickedButton() == box.button(QMessageBox::Yes);
}

void Frame::closeEvent(QCloseEvent* event) {
  if (asking_) {
    event->ignore();
    return;
  }
  Refresh();
  // The order matters: with the run already finished, or with no rows, nobody is asked.
  if (!finished_ && !Listed().empty() && !ConfirmClose()) {
    event->ignore();
    // Apply disabled the button when the menu ended. With the procedures kept open it is needed
    // again, as the way to restart the menu.
    if (menuEnded_) {
      showMenu_->setEnabled(true);
      SetStatus(QStringLiteral("El menu ha terminado; los procedimientos siguen abiertos. \"Mostrar menu\" lo vuelve a iniciar."));
    }
    return;
  }
  if (!finished_) {
    // Set before the hook runs, so that a close arriving while it works neither asks nor calls it
    // a second time.
    finished_ = true;
    SetStatus(QStringLiteral("Cerrando todas las ventanas..."));
    showMenu_->setEnabled(false);
    exitCode_ = hooks_.finish ? hooks_.finish() : 0;
    // Emitted after `exitCode_` is stored, so a receiver that reads ExitCode() gets the final
    // value.
    emit finished(exitCode_);
  }
  event->accept();
}

}  // namespace host::desktop
