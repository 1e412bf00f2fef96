// The host's frame on thread 1: the procedures now running, whether the menu is up, a way to
// bring it back, and the end of the whole run when it closes.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QPoint>
#include <QRect>

#include "host/session.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace host::desktop {

class Frame : public QMainWindow {
  Q_OBJECT

 public:
  // What bringing the menu back did.
  enum class MenuBack {
    Nothing,    // there is no menu to bring back
    Asked,      // the menu was hidden: it has been asked to show itself
    Restored,   // it was minimized: restored, raised and activated
    Raised,     // it was on the screen: raised and activated
    Restarted,  // it had ended: started again
  };

  // What the frame asks of the session.
  struct Hooks {
    std::function<std::vector<Procedure>()> running;  // the procedures' threads now running
    std::function<MenuBack()> showMenu;               // brings the menu back
    std::function<int()> finish;                      // ends every thread; the exit code
  };

  static const QString QuestionText;  // asked before closing open procedures

  // Where a window of `size` stands beside `menu` (frames included) inside `available` without
  // covering it: right of it, then left, below, above; nothing when there is no room.
  static std::optional<QPoint> SpotBeside(const QRect& menu, const QSize& size, const QRect& available);

  explicit Frame(Hooks hooks, QWidget* parent = nullptr);

  // Shows what an event of thread 1 meant.
  void Apply(const Happening& happening);
  // Reads the running procedures again.
  void Refresh();
  // The menu asked to show itself is on the screen again.
  void MenuShown();

  // The rows of the list, thread number and what it shows of the procedure, in order.
  std::vector<std::pair<rt::ThreadNumber, std::string>> Listed() const;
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
  // Asks whether to close the open procedures and end; true for yes.
  bool ConfirmClose();

  Hooks hooks_;
  std::map<rt::ThreadNumber, std::string> notified_;  // announced by the menu, not yet ended
  QTreeWidget* list_;
  QLabel* status_;
  QPushButton* showMenu_;
  bool finished_ = false;
  bool asking_ = false;
  bool menuEnded_ = false;
  int exitCode_ = 0;
};

}  // namespace host::desktop
