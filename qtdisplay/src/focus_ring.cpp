#include "focus_ring.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFocusFrame>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <mutex>

namespace qtdisplay {
namespace {

constexpr int RingWidth = 2;
constexpr int RingGap = 1;

// The ring: a child of the focused control's parent, over the control, that clicks pass through.
// A focus frame, which a screen reader does not count among the window's controls; it draws
// itself, not with the style (many draw no focus frame at all).
class Ring final : public QFocusFrame {
 public:
  Ring() {
    setObjectName(QStringLiteral("anilloDeFoco"));
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QPen pen(FocusRingColour(palette()), RingWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.drawRect(QRectF(rect()).adjusted(RingWidth / 2.0, RingWidth / 2.0, -RingWidth / 2.0, -RingWidth / 2.0));
  }
};

class Tracker final : public QObject {
 public:
  Tracker() {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { Follow(now); });
  }
  const QWidget* Shown() const { return ring_ && ring_->isVisible() ? ring_.data() : nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == target_) {
      switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
          Place();
          break;
        default:
          break;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void Follow(QWidget* now) {
    // A list's viewport takes the focus for its list: the ring goes round the whole list.
    if (now != nullptr) {
      if (auto* area = qobject_cast<QAbstractScrollArea*>(now->parentWidget()); area != nullptr && area->viewport() == now) {
        now = area;
      }
    }
    if (target_ != nullptr) target_->removeEventFilter(this);
    target_ = now;
    if (target_ != nullptr) target_->installEventFilter(this);
    Place();
  }

  void Place() {
    QWidget* parent = target_ != nullptr ? target_->parentWidget() : nullptr;
    if (target_ == nullptr || target_->isWindow() || parent == nullptr || !target_->isVisible()) {
      if (ring_) ring_->hide();
      return;
    }
    if (!ring_) ring_ = new Ring;
    if (ring_->parentWidget() != parent) ring_->setParent(parent);
    ring_->setPalette(target_->window()->palette());
    const int out = RingWidth + RingGap;
    ring_->setGeometry(target_->geometry().adjusted(-out, -out, out, out));
    ring_->raise();
    ring_->show();
    ring_->update();
  }

  QPointer<QWidget> target_;
  QPointer<Ring> ring_;
};

Tracker* tracker = nullptr;

}  // namespace

void InstallFocusRing() {
  static std::once_flag once;
  std::call_once(once, [] { tracker = new Tracker; });
}

const QWidget* ShownFocusRing() { return tracker != nullptr ? tracker->Shown() : nullptr; }

QColor FocusRingColour(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::WindowText); }

}  // namespace qtdisplay
