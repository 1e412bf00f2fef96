// One runtime window on the screen: a top-level widget whose controls sit where the layout puts
// them, updated in place from each snapshot.
#pragma once

#include <QWidget>
#include <map>
#include <memory>
#include <optional>

#include "qtdisplay/dialog_units.h"
#include "runtime/sent_texts.h"
#include "runtime/snapshot.h"

class QPushButton;
class QShortcut;
class QStatusBar;
class QTabWidget;

namespace qtdisplay {

class WindowView final : public QWidget {
 public:
  explicit WindowView(rt::WindowId id);
  ~WindowView() override;

  // Shows `snapshot`; `owner` is the view of the window that owns it, when it is on the screen.
  void Render(std::shared_ptr<const rt::WindowSnapshot> snapshot, WindowView* owner);
  QWidget* Control(rt::FieldNo field) const;
  std::uint64_t Version() const noexcept { return last_ ? last_->version : 0; }
  rt::ThreadNumber Thread() const noexcept { return last_ ? last_->thread : 0; }
  // Taken off the screen: the close box no longer asks the window to close.
  void Retire();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct ControlView {
    rt::ControlKind kind = rt::ControlKind::Button;
    QWidget* widget = nullptr;
    QTabWidget* sheet = nullptr;  // tabs: the sheet that shows them
    std::optional<rt::ControlSnapshot> last;
  };

  void CreateControls(const rt::WindowSnapshot& snapshot);
  void RenderControl(ControlView& view, const rt::ControlSnapshot& control, bool baseChanged);
  void ApplyStates(const rt::WindowSnapshot& snapshot);
  void ApplyAlerts(const std::vector<rt::KeyCode>& alerts);
  void PlaceChildren();
  void AssignAccelerators(const rt::WindowSnapshot& snapshot);
  QSize FitToScreen(QSize wanted);
  // The window manager's frame round this window: its own once known, else another's, else a guess.
  QMargins FrameMargins();
  // Takes the place and size kept from the last run, clamped to the screen (window_places.h).
  void ComeBackWhereKept();
  // Moves the window back inside the screen when its frame reaches past an edge.
  void KeepOnScreen();
  // Notes where the window is while it shows, to keep it when it leaves the screen.
  void KeepWhereShown();
  QPushButton* DefaultButton() const;
  int StatusHeight() const;
  const rt::ControlSnapshot* Shot(rt::FieldNo field) const;

  rt::WindowId id_;
  QWidget* canvas_;
  QStatusBar* status_;
  bool statusWanted_ = false;
  std::map<rt::FieldNo, ControlView> controls_;
  std::map<QObject*, rt::FieldNo> fieldOf_;
  std::map<rt::KeyCode, QShortcut*> shortcuts_;
  QShortcut* closeKey_;                       // Esc, unless the window alerts it
  std::map<rt::FieldNo, QChar> accelerators_;  // given by the display to buttons without one
  std::optional<QPoint> placeWhenHidden_;      // where the window comes back when shown again
  std::optional<QRect> kept_;                  // its own area on the screen, while shown
  bool sizeChosen_ = false;                    // resized by the person (or kept from a run that was)
  QSize appliedSize_;                          // the size the display gave it last
  QPoint keptInFrame_;                         // how far inside the window manager's frame

  std::shared_ptr<const rt::WindowSnapshot> last_;
  rt::SentTexts sentTexts_;  // what the entries sent that the window has not taken yet
  DialogBase base_;
  bool applying_ = false;
  bool retired_ = false;
  rt::FieldNo appliedFocus_ = -1;
  std::optional<rt::Size> sentSize_;
};

// Gives `widget` the colour `colour` for `role`; the palette's own where `colour` is none.
void SetColour(QWidget* widget, QPalette::ColorRole role, rt::Colour colour);

}  // namespace qtdisplay
