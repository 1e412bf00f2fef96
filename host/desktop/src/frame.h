// The host's frame on thread 1: the procedures now running, whether the menu is up, a way to
// bring it back, and the end of the whole run when it closes.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QMainWindow>

#include "host/session.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace host::desktop {

class Frame : public QMainWindow {
  Q_OBJECT

 public:
  // What the frame asks of the session.
  struct Hooks {
    std::function<std::vector<Procedure>()> running;  // the procedures' threads now running
    std::function<void()> showMenu;                   // posts the show-menu event to the menu
    std::function<int()> finish;                      // ends every thread; the exit code
  };

  explicit Frame(Hooks hooks, QWidget* parent = nullptr);

  // Shows what an event of thread 1 meant.
  void Apply(const Happening& happening);
  // Reads the running procedures again.
  void Refresh();

  // The rows of the list, thread number and name, in order.
  std::vector<Procedure> Listed() const;
  QString Status() const;
  bool Finished() const { return finished_; }
  int ExitCode() const { return exitCode_; }

 signals:
  // The run has ended (every window closed, every thread ended) with this exit code.
  void finished(int code);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void SetStatus(const QString& text);

  Hooks hooks_;
  std::map<rt::ThreadNumber, std::string> notified_;  // announced by the menu, not yet ended
  QTreeWidget* list_;
  QLabel* status_;
  QPushButton* showMenu_;
  bool finished_ = false;
  int exitCode_ = 0;
};

}  // namespace host::desktop
