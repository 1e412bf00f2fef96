#include "window_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QWindow>

#include "images.h"
#include "list_view.h"
#include "qtdisplay/qt_keys.h"
#include "runtime/display.h"
#include "runtime/layout.h"
#include "window_places.h"

namespace qtdisplay {
namespace {

// The least a list keeps of itself when its window shrinks, in dialog units: about four rows.
constexpr rt::Size MinimumListUnits{40, 48};

}  // namespace

WindowView::WindowView(rt::WindowId id)
    : QWidget(nullptr, Qt::Window),
      id_(id),
      canvas_(new QWidget(this)),
      status_(new QStatusBar(this)),
      closeKey_(new QShortcut(QKeySequence(Qt::Key_Escape), this)) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  // Esc is every window's close key: the window's thread decides, as with the close box.
  closeKey_->setContext(Qt::WindowShortcut);
  connect(closeKey_, &QShortcut::activated, this, [this] {
    if (!retired_) rt::Input::Close(id_);
  });
  canvas_->setObjectName(QStringLiteral("canvas"));
  // Render puts the window's colour in this widget's palette, and it shows only because the canvas
  // fills its own background.
  canvas_->setAutoFillBackground(true);
  status_->setSizeGripEnabled(false);
  status_->hide();
}

WindowView::~WindowView() = default;

void WindowView::Retire() {
  if (!retired_ && kept_) KeepPlace(objectName(), {*kept_, keptInFrame_});
  retired_ = true;
  hide();
}

void WindowView::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  KeepWhereShown();
}

void WindowView::KeepWhereShown() {
  if (!isVisible() || retired_) return;
  // The size only when the person gave it (a resize not made by the display itself).
  kept_ = QRect(geometry().topLeft(), sizeChosen_ ? size() : QSize(0, 0));
  keptInFrame_ = geometry().topLeft() - frameGeometry().topLeft();
}

QMargins WindowView::FrameMargins() {
  if (windowHandle() == nullptr) create();
  QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
  if (frame.isNull()) {
    for (QWidget* other : QApplication::topLevelWidgets()) {
      if (other != this && other->isVisible() && other->windowHandle() != nullptr &&
          !other->windowHandle()->frameMargins().isNull()) {
        frame = other->windowHandle()->frameMargins();
        break;
      }
    }
  }
  return frame.isNull() ? QMargins(4, 24, 4, 4) : frame;
}

void WindowView::KeepOnScreen() {
  const QScreen* screen = this->screen();
  if (screen == nullptr || isMinimized()) return;
  // Grown past the screen's edge (a frame bigger than guessed, a larger size): moved back in.
  const QMargins frame = FrameMargins();
  const QRect outer(geometry().topLeft() - QPoint(frame.left(), frame.top()), size().grownBy(frame));
  const QRect inside = ClampedInto(outer, screen->availableGeometry());
  if (inside.topLeft() == outer.topLeft()) return;
  const QPoint at = inside.topLeft() + QPoint(frame.left(), frame.top());
  if (windowHandle() != nullptr) {
    windowHandle()->setPosition(at);
  } else {
    move(at);
  }
}

void WindowView::ComeBackWhereKept() {
  const auto kept = KeptPlace(objectName());
  const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  if (!kept || screen == nullptr) return;
  // Clamped, frame and all: the screen may have changed since, and the whole window must show.
  const QMargins frame(kept->inFrame.x(), kept->inFrame.y(), kept->inFrame.x(), kept->inFrame.x());
  const bool sized = !kept->area.isEmpty();
  sizeChosen_ = sized;
  const QSize area = (sized ? kept->area.size() : size()).expandedTo(minimumSize());
  const QRect outer = ClampedInto(QRect(kept->area.topLeft() - kept->inFrame, area.grownBy(frame)),
                                  screen->availableGeometry());
  const QSize inner = outer.size().shrunkBy(frame).expandedTo(minimumSize());
  if (inner != size()) {
    appliedSize_ = inner;
    resize(inner);
    PlaceChildren();
    // The window's own resize rule places its controls in the size it comes back with.
    const rt::Size units{UnitsX(inner.width(), base_), UnitsY(std::max(0, inner.height() - StatusHeight()), base_)};
    sentSize_ = units;
    rt::Input::Resize(id_, units.width, units.height);
  }
  // The window's own area, as a hidden window comes back (Render): the frame goes round it.
  const QPoint at = outer.topLeft() + kept->inFrame;
  if (windowHandle() != nullptr) {
    windowHandle()->setPosition(at);
  } else {
    move(at);
  }
}

// Null when the field has no widget, for instance a tab whose parent is not a sheet. Callers have
// to check.
QWidget* WindowView::Control(rt::FieldNo field) const {
  auto found = controls_.find(field);
  return found == controls_.end() ? nullptr : found->second.widget;
}

const rt::ControlSnapshot* WindowView::Shot(rt::FieldNo field) const {
  return last_ ? last_->Control(field) : nullptr;
}

// Uses the size hint rather than the bar's current height, so the result is right even before the
// bar has been placed. It depends on statusWanted_, which Render must update before it computes
// sizes.
int WindowView::StatusHeight() const { return statusWanted_ ? status_->sizeHint().height() : 0; }

// There is no Qt layout: the canvas takes what the status bar leaves. With a height of 300 and a
// bar of 22, the canvas is 278 high and the bar starts at y 278.
void WindowView::PlaceChildren() {
  const int statusHeight = StatusHeight();
  canvas_->setGeometry(0, 0, width(), std::max(0, height() - statusHeight));
  status_->setGeometry(0, height() - statusHeight, width(), statusHeight);
}

QSize WindowView::FitToScreen(QSize wanted) {
  const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return wanted;
  // The window manager's frame: this window's once it is known, else another window's, else a guess.
  const QMargins frame = FrameMargins();
  const QRect available = screen->availableGeometry();
  return wanted.boundedTo(QSize(std::max(1, available.width() - frame.left() - frame.right()),
                                std::max(1, available.height() - frame.top() - frame.bottom())));
}

void WindowView::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Enter on the number pad carries KeypadModifier, which is masked out so that both keys work
  // alike. Enter with Shift, Ctrl or Alt goes on to Qt.
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !retired_) {
    if (QPushButton* button = DefaultButton()) {
      button->click();
      event->accept();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void WindowView::ApplyAlerts(const std::vector<rt::KeyCode>& alerts) {
  for (auto& [code, shortcut] : shortcuts_) delete shortcut;
  shortcuts_.clear();
  // When the program listens for Esc itself, the close key steps aside: two active shortcuts on
  // one key are ambiguous to Qt, and neither would send activated.
  closeKey_->setEnabled(std::find(alerts.begin(), alerts.end(), rt::KeyCode{rt::Key::Esc}) == alerts.end());
  for (rt::KeyCode code : alerts) {
    const auto key = ToQtKey(code);
    // Codes without a Qt key are passed over, and a repeated code gets just one shortcut, for the
    // same reason of ambiguity.
    if (!key || shortcuts_.count(code) != 0) continue;
    auto* shortcut = new QShortcut(QKeySequence(*key), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, code] { rt::Input::Key(id_, code); });
    shortcuts_[code] = shortcut;
  }
}

void WindowView::Render(std::shared_ptr<const rt::WindowSnapshot> snapshot, WindowView* owner) {
  if (!snapshot || retired_) return;
  if (last_ && snapshot->version <= last_->version) return;
  const auto previous = last_;  // kept while the new snapshot is compared with it
  const rt::WindowSnapshot* old = previous.get();
  const rt::WindowSnapshot& shot = *snapshot;
  applying_ = true;
  const bool fresh = old == nullptr;
  sentTexts_.Answered(shot);

  bool baseChanged = false;
  // The window's font first: the controls made after it inherit it instead of each taking it anew.
  if (fresh || old->font != shot.font) {
    const QFont font = ToQFont(shot.font);
    setFont(font);
    const DialogBase base = BaseOf(font);
    baseChanged = !(base == base_);
    base_ = base;
  }
  if (fresh) {
    setObjectName(QString::fromStdString(shot.name));
    CreateControls(shot);
  }
  if (fresh || old->caption != shot.caption) setWindowTitle(QString::fromStdString(shot.caption));
  if (fresh || old->icon != shot.icon) {
    // A window without an icon of its own carries the program's, the launcher's.
    const QIcon own = ImageIcon(shot.icon);
    setWindowIcon(own.isNull() ? QApplication::windowIcon() : own);
  }
  if (fresh || old->colour != shot.colour) SetColour(canvas_, QPalette::Window, shot.colour);

  bool wantsStatus = false;
  for (const auto& control : shot.controls) wantsStatus = wantsStatus || !control.layout.message.empty();
  const bool statusChanged = wantsStatus != statusWanted_;
  statusWanted_ = wantsStatus;
  status_->setVisible(wantsStatus);

  for (const auto& control : shot.controls) {
    auto found = controls_.find(control.layout.no);
    if (found != controls_.end()) RenderControl(found->second, control, baseChanged);
  }
  last_ = std::move(snapshot);
  ApplyStates(shot);
  if (fresh || old->alerts != shot.alerts) ApplyAlerts(shot.alerts);

  if (fresh || baseChanged || statusChanged || old->at.width != shot.at.width || old->at.height != shot.at.height) {
    const int width = shot.at.width == rt::DefaultSize ? canvas_->childrenRect().right() + PixelsX(4, base_)
                                                       : PixelsX(shot.at.width, base_);
    const int height = shot.at.height == rt::DefaultSize ? canvas_->childrenRect().bottom() + PixelsY(4, base_)
                                                         : PixelsY(shot.at.height, base_);
    const QSize wanted(std::max(1, width), std::max(1, height) + StatusHeight());
    // Never smaller than its controls: they keep their places when the window shrinks, so a
    // smaller window would cut them. A list, which its window resizes, keeps a few rows.
    QRect needed;
    for (const auto& control : shot.controls) {
      const QWidget* widget = Control(control.layout.no);
      if (widget == nullptr || control.layout.kind == rt::ControlKind::Tab) continue;
      QRect place = widget->geometry();
      if (control.layout.kind == rt::ControlKind::List) {
        place.setSize(QSize(PixelsX(MinimumListUnits.width, base_), PixelsY(MinimumListUnits.height, base_)));
      }
      needed |= place;
    }
    const QSize least(std::min(wanted.width(), needed.right() + 1 + PixelsX(2, base_)),
                      std::min(wanted.height(), needed.bottom() + 1 + PixelsY(2, base_) + StatusHeight()));
    setMinimumSize(least.boundedTo(FitToScreen(least)));
    const QSize fitted = FitToScreen(wanted);
    appliedSize_ = fitted;
    resize(fitted);
    PlaceChildren();
    if (!fresh) KeepOnScreen();
    if (fitted != wanted && !shot.hidden) {
      // Too big for the screen: the window's own resize rule places its controls in what fits.
      const rt::Size size{fitted.width() * 4 / base_.x, std::max(0, fitted.height() - StatusHeight()) * 8 / base_.y};
      if (!sentSize_ || !(*sentSize_ == size)) {
        sentSize_ = size;
        rt::Input::Resize(id_, size.width, size.height);
      }
    }
  }
  // A window without a place of its own comes back where it was when it last left the screen.
  if (fresh && (shot.at.x == rt::DefaultSize || shot.at.y == rt::DefaultSize)) ComeBackWhereKept();
  if ((fresh || old->at.x != shot.at.x || old->at.y != shot.at.y) && shot.at.x != rt::DefaultSize &&
      shot.at.y != rt::DefaultSize) {
    QPoint place(PixelsX(shot.at.x, base_), PixelsY(shot.at.y, base_));
    if (const QScreen* screen = this->screen(); screen != nullptr) {
      // Kept on the screen: a place past its edge moves in until the window fits.
      const QRect available = screen->availableGeometry();
      place.setX(std::max(available.left(), std::min(place.x(), available.right() + 1 - frameGeometry().width())));
      place.setY(std::max(available.top(), std::min(place.y(), available.bottom() + 1 - frameGeometry().height())));
    }
    move(place);
  }

  if (shot.focus != appliedFocus_) {
    appliedFocus_ = shot.focus;
    if (QWidget* target = Control(shot.focus); target != nullptr && !target->hasFocus()) {
      target->setFocus(Qt::OtherFocusReason);
    }
  }

  if (isHidden() != shot.hidden) {
    // A window that hides itself comes back where it was, not where the window manager puts it anew.
    if (shot.hidden) {
      // The window's own area, not its frame: the window manager's frame is gone while it is
      // hidden, and a place given with the frame would come back offset by it.
      placeWhenHidden_ = geometry().topLeft();
    } else if (placeWhenHidden_) {
      // Asked of the window system even when Qt's own idea of the place has not changed: a window
      // never moved by the program is otherwise placed by the window manager on every showing.
      if (windowHandle() != nullptr) {
        windowHandle()->setPosition(*placeWhenHidden_);
      } else {
        move(*placeWhenHidden_);
      }
      placeWhenHidden_.reset();
    }
    setVisible(!shot.hidden);
  }
  if (fresh && owner != nullptr && windowHandle() != nullptr && owner->windowHandle() != nullptr) {
    windowHandle()->setTransientParent(owner->windowHandle());
  }
  applying_ = false;
}

void WindowView::closeEvent(QCloseEvent* event) {
  // The window's own thread decides whether it closes.
  event->ignore();
  // The window stays on the screen until a snapshot hides it or Retire is called.
  if (!retired_) rt::Input::Close(id_);
}

void WindowView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceChildren();
  if (isVisible() && size() != appliedSize_) sizeChosen_ = true;
  KeepWhereShown();
  if (applying_ || retired_ || !last_) return;
  const rt::Size size{UnitsX(width(), base_), UnitsY(std::max(0, height() - StatusHeight()), base_)};
  if (size.width == last_->at.width && size.height == last_->at.height) return;
  if (sentSize_ && *sentSize_ == size) return;
  sentSize_ = size;
  rt::Input::Resize(id_, size.width, size.height);
}

bool WindowView::event(QEvent* event) {
  // Qt sends this event up from the widget under the mouse, with the tip set by RenderControl. An
  // empty tip, sent on leaving, clears the bar.
  if (event->type() == QEvent::StatusTip) {
    if (statusWanted_) status_->showMessage(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QWidget::event(event);
}

bool WindowView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() && fieldOf_.count(watched) != 0) {
    // Shift+F10 and the Menu key: the control's context menu, where the keys are.
    const auto* key = static_cast<QKeyEvent*>(event);
    const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
        (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
      auto* widget = static_cast<QWidget*>(watched);
      if (auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget()); area != nullptr && area->viewport() == widget) {
        widget = area;
      }
      const QPoint middle(widget->width() / 2, widget->height() / 2);
      QContextMenuEvent menu(QContextMenuEvent::Keyboard, middle, widget->mapToGlobal(middle));
      QCoreApplication::sendEvent(widget, &menu);
      return true;
    }
  }
  if (event->type() == QEvent::FocusIn && !applying_ && !retired_) {
    auto found = fieldOf_.find(watched);
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    if (found != fieldOf_.end() && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      const rt::FieldNo field = found->second;
      if (const auto* control = Shot(field); control != nullptr && statusWanted_ && !control->layout.message.empty()) {
        status_->showMessage(QString::fromStdString(control->layout.message));
      }
      if (last_ == nullptr || last_->focus != field) {
        appliedFocus_ = field;
        rt::Input::Focus(id_, field);
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace qtdisplay
