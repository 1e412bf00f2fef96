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

// A check box that does not toggle itself: it asks the window, and shows what the next snapshot says.
class CheckWidget final : public QCheckBox {
 public:
  CheckWidget(rt::WindowId window, rt::FieldNo field, QWidget* parent)
      : QCheckBox(parent), window_(window), field_(field) {}

 protected:
  void nextCheckState() override { rt::Input::Check(window_, field_, !isChecked()); }

 private:
  rt::WindowId window_;
  rt::FieldNo field_;
};

// The letter after a single "&" of a text, upper case; none when the text has no accelerator.
std::optional<QChar> AcceleratorOf(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] == u'&') {
      ++i;
      continue;
    }
    return text[i + 1].toUpper();
  }
  return std::nullopt;
}

// `text` with an "&" before the first `key` in it, when it has no accelerator of its own.
QString WithAccelerator(const QString& text, std::optional<QChar> key) {
  if (!key || text.contains(u'&')) return text;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].toUpper() == *key) return text.left(i) + u'&' + text.mid(i);
  }
  return text;
}

// A sheet whose tabs show no text has nothing to choose: its tab bar takes no focus.
void SetSheetFocus(QTabWidget* sheet) {
  bool named = false;
  for (int i = 0; i < sheet->count(); ++i) named = named || !sheet->tabText(i).isEmpty();
  const Qt::FocusPolicy policy = named ? Qt::TabFocus : Qt::NoFocus;
  sheet->setFocusPolicy(policy);
  sheet->tabBar()->setFocusPolicy(policy);
}

void SetColour(QWidget* widget, QPalette::ColorRole role, rt::Colour colour) {
  QPalette palette = widget->palette();
  const QColor wanted = ToQColor(colour);
  palette.setColor(role, wanted.isValid() ? wanted : QPalette().color(role));
  widget->setPalette(palette);
}

// What a screen reader calls a control: the runtime's rule, which the security definition shares.
QString AccessibleName(const rt::ControlSnapshot& control) { return QString::fromStdString(rt::SpokenName(control)); }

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

QWidget* WindowView::Control(rt::FieldNo field) const {
  auto found = controls_.find(field);
  return found == controls_.end() ? nullptr : found->second.widget;
}

const rt::ControlSnapshot* WindowView::Shot(rt::FieldNo field) const {
  return last_ ? last_->Control(field) : nullptr;
}

int WindowView::StatusHeight() const { return statusWanted_ ? status_->sizeHint().height() : 0; }

void WindowView::PlaceChildren() {
  const int statusHeight = StatusHeight();
  canvas_->setGeometry(0, 0, width(), std::max(0, height() - statusHeight));
  status_->setGeometry(0, height() - statusHeight, width(), statusHeight);
}

void WindowView::CreateControls(const rt::WindowSnapshot& snapshot) {
  QWidget* previous = nullptr;
  // Sheets before the tabs they hold, whatever the layout's order.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& control : snapshot.controls) {
      const bool isTab = control.layout.kind == rt::ControlKind::Tab;
      if ((pass == 0) == isTab) continue;
      const rt::FieldNo field = control.layout.no;
      ControlView view;
      view.kind = control.layout.kind;
      switch (control.layout.kind) {
        case rt::ControlKind::Button: {
          auto* button = new QPushButton(canvas_);
          button->setAutoDefault(false);
          connect(button, &QPushButton::clicked, this, [this, field] { rt::Input::Press(id_, field); });
          view.widget = button;
          break;
        }
        case rt::ControlKind::Check:
          view.widget = new CheckWidget(id_, field, canvas_);
          break;
        case rt::ControlKind::Entry: {
          auto* entry = new QLineEdit(canvas_);
          connect(entry, &QLineEdit::editingFinished, this, [this, entry, field] {
            if (applying_) return;
            entry->setModified(false);
            rt::Input::Type(id_, field, entry->text().toStdString());
          });
          view.widget = entry;
          break;
        }
        case rt::ControlKind::List:
          view.widget = new ListView(id_, field, canvas_);
          break;
        case rt::ControlKind::Sheet: {
          auto* sheet = new QTabWidget(canvas_);
          // Changing the tab is the screen's own affair: it shows the controls of that tab.
          connect(sheet, &QTabWidget::currentChanged, this, [this] {
            if (last_) ApplyStates(*last_);
          });
          view.widget = sheet;
          break;
        }
        case rt::ControlKind::Tab: {
          auto parent = controls_.find(control.layout.parent);
          if (parent == controls_.end() || parent->second.kind != rt::ControlKind::Sheet) continue;
          view.sheet = static_cast<QTabWidget*>(parent->second.widget);
          view.widget = new QWidget(view.sheet);
          view.sheet->addTab(view.widget, QString());
          break;
        }
        case rt::ControlKind::Prompt:
        case rt::ControlKind::Text: {
          auto* label = new QLabel(canvas_);
          label->setTextFormat(Qt::PlainText);
          view.widget = label;
          break;
        }
      }
      view.widget->setObjectName(QString::fromStdString(control.layout.name));
      view.widget->installEventFilter(this);
      fieldOf_[view.widget] = field;
      if (auto* list = qobject_cast<QAbstractScrollArea*>(view.widget)) {
        list->viewport()->installEventFilter(this);
        fieldOf_[list->viewport()] = field;
      }
      controls_[field] = view;
    }
  }
  // Tab order follows the layout's order.
  for (const auto& control : snapshot.controls) {
    auto found = controls_.find(control.layout.no);
    if (found == controls_.end() || found->second.kind == rt::ControlKind::Tab) continue;
    QWidget* widget = found->second.widget;
    if (widget->focusPolicy() == Qt::NoFocus) continue;
    if (previous != nullptr) setTabOrder(previous, widget);
    previous = widget;
  }
  // A prompt with an accelerator gives the focus to the control after it.
  for (std::size_t i = 0; i + 1 < snapshot.controls.size(); ++i) {
    if (snapshot.controls[i].layout.kind != rt::ControlKind::Prompt) continue;
    auto* label = qobject_cast<QLabel*>(Control(snapshot.controls[i].layout.no));
    if (label != nullptr) label->setBuddy(Control(snapshot.controls[i + 1].layout.no));
  }
  for (auto& [field, view] : controls_) {
    if (view.kind == rt::ControlKind::Sheet) view.widget->lower();
  }
  AssignAccelerators(snapshot);
}

void WindowView::AssignAccelerators(const rt::WindowSnapshot& snapshot) {
  // Taken: the accelerators the texts name and the window's alerted Alt+letter keys.
  std::vector<QChar> taken;
  for (const auto& control : snapshot.controls) {
    if (auto key = AcceleratorOf(QString::fromStdString(control.text))) taken.push_back(*key);
  }
  for (rt::KeyCode code : snapshot.alerts) {
    const int base = code & 0xFF;
    if ((code & rt::Key::Alt) != 0 && ((base >= 'A' && base <= 'Z') || (base >= '0' && base <= '9'))) {
      taken.emplace_back(static_cast<char16_t>(base));
    }
  }
  const auto free = [&taken](QChar c) { return std::find(taken.begin(), taken.end(), c) == taken.end(); };
  // Each button without one gets the first letter of its text still free, in the layout's order.
  for (const auto& control : snapshot.controls) {
    if (control.layout.kind != rt::ControlKind::Button) continue;
    const QString text = QString::fromStdString(control.text);
    if (text.contains(u'&')) continue;
    for (QChar c : text) {
      const QChar key = c.toUpper();
      if (!key.isLetterOrNumber() || key.unicode() > 0x7F || !free(key)) continue;
      accelerators_[control.layout.no] = key;
      taken.push_back(key);
      break;
    }
  }
}

QPushButton* WindowView::DefaultButton() const {
  // The button with the focus, else the window's only button that can be pressed.
  if (auto* focused = qobject_cast<QPushButton*>(focusWidget()); focused != nullptr && fieldOf_.count(focused) != 0) {
    return focused;
  }
  QPushButton* only = nullptr;
  for (const auto& [field, view] : controls_) {
    if (view.kind != rt::ControlKind::Button || !view.widget->isVisibleTo(this) || !view.widget->isEnabled()) continue;
    if (only != nullptr) return nullptr;
    only = static_cast<QPushButton*>(view.widget);
  }
  return only;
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
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !retired_) {
    if (QPushButton* button = DefaultButton()) {
      button->click();
      event->accept();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void WindowView::RenderControl(ControlView& view, const rt::ControlSnapshot& control, bool baseChanged) {
  const rt::ControlSnapshot* old = view.last ? &*view.last : nullptr;
  const auto& layout = control.layout;
  QWidget* widget = view.widget;
  const bool fresh = old == nullptr;

  // A new control without a font of its own already has the window's.
  if (fresh ? layout.font.has_value() : old->layout.font != layout.font) {
    widget->setFont(layout.font ? ToQFont(*layout.font) : QFont());
    if (!layout.font) widget->setAttribute(Qt::WA_SetFont, false);
  }
  if (fresh || old->layout.tip != layout.tip) {
    if (view.kind == rt::ControlKind::Tab) {
      view.sheet->setTabToolTip(view.sheet->indexOf(widget), QString::fromStdString(layout.tip));
    } else {
      widget->setToolTip(QString::fromStdString(layout.tip));
    }
  }
  if (fresh || old->layout.message != layout.message) widget->setStatusTip(QString::fromStdString(layout.message));
  if (const QString name = AccessibleName(control); fresh || name != AccessibleName(*old)) {
    if (view.kind == rt::ControlKind::Tab) {
      view.sheet->tabBar()->setAccessibleTabName(view.sheet->indexOf(widget), name);
    } else {
      widget->setAccessibleName(name);
    }
  }
  if (fresh || old->layout.cursor != layout.cursor) {
    QWidget* target = widget;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) target = area->viewport();
    if (auto cursor = ImageCursor(layout.cursor)) {
      target->setCursor(*cursor);
    } else {
      target->unsetCursor();
    }
  }
  const bool textInBase = view.kind == rt::ControlKind::List || view.kind == rt::ControlKind::Entry;
  if (fresh || old->layout.background != layout.background) {
    if (view.kind == rt::ControlKind::Button) {
      SetColour(widget, QPalette::Button, layout.background);
    } else if (textInBase) {
      SetColour(widget, QPalette::Base, layout.background);
    } else if (view.kind != rt::ControlKind::Tab && view.kind != rt::ControlKind::Sheet) {
      widget->setAutoFillBackground(layout.background != rt::NoColour);
      SetColour(widget, QPalette::Window, layout.background);
    }
  }
  if (fresh || old->layout.textColour != layout.textColour) {
    if (view.kind == rt::ControlKind::Button) {
      SetColour(widget, QPalette::ButtonText, layout.textColour);
    } else if (textInBase) {
      SetColour(widget, QPalette::Text, layout.textColour);
    } else {
      SetColour(widget, QPalette::WindowText, layout.textColour);
    }
  }

  const QString text = QString::fromStdString(control.text);
  const bool textChanged = fresh || old->text != control.text;
  switch (view.kind) {
    case rt::ControlKind::Button: {
      auto* button = static_cast<QPushButton*>(widget);
      if (textChanged) {
        auto given = accelerators_.find(layout.no);
        button->setText(WithAccelerator(text, given == accelerators_.end() ? std::nullopt : std::optional(given->second)));
      }
      if (fresh || old->layout.icon != layout.icon) button->setIcon(ImageIcon(layout.icon));
      break;
    }
    case rt::ControlKind::Check: {
      auto* check = static_cast<QCheckBox*>(widget);
      if (textChanged) check->setText(text);
      const bool checked = control.value == "1";
      if (check->isChecked() != checked) check->setChecked(checked);
      break;
    }
    case rt::ControlKind::Entry: {
      auto* entry = static_cast<QLineEdit*>(widget);
      if (fresh || old->layout.picture != layout.picture) entry->setMaxLength(rt::PictureLength(layout.picture) > 0 ? rt::PictureLength(layout.picture) : 32767);
      if (fresh || old->layout.secret != layout.secret) {
        entry->setEchoMode(layout.secret ? QLineEdit::Password : QLineEdit::Normal);
      }
      // What the user is typing stays until it is confirmed.
      const QString value = QString::fromStdString(control.value);
      if (!(entry->hasFocus() && entry->isModified()) && entry->text() != value) entry->setText(value);
      break;
    }
    case rt::ControlKind::List:
      break;  // after its geometry, below
    case rt::ControlKind::Sheet:
      break;
    case rt::ControlKind::Tab:
      if (textChanged) {
        view.sheet->setTabText(view.sheet->indexOf(widget), text);
        SetSheetFocus(view.sheet);
      }
      break;
    case rt::ControlKind::Prompt:
    case rt::ControlKind::Text:
      if (textChanged) {
        auto* label = static_cast<QLabel*>(widget);
        if (view.kind == rt::ControlKind::Prompt && label->buddy() != nullptr) {
          label->setTextFormat(Qt::AutoText);
          label->setText(text.toHtmlEscaped().replace(QStringLiteral("&amp;"), QStringLiteral("&")));
        } else {
          label->setText(text);
        }
      }
      break;
  }

  if (view.kind != rt::ControlKind::Tab && (fresh || baseChanged || old->layout.at != layout.at)) {
    QRect place = PixelsOf(layout.at, base_);
    const QSize hint = widget->sizeHint();
    if (place.width() == rt::DefaultSize) place.setWidth(hint.width());
    if (place.height() == rt::DefaultSize) place.setHeight(hint.height());
    widget->setGeometry(place);
  }
  if (view.kind == rt::ControlKind::List) static_cast<ListView*>(widget)->Render(control, base_);
  view.last = control;
}

void WindowView::ApplyStates(const rt::WindowSnapshot& snapshot) {
  for (const auto& control : snapshot.controls) {
    auto found = controls_.find(control.layout.no);
    if (found == controls_.end()) continue;
    ControlView& view = found->second;
    bool hidden = control.hidden;
    bool disabled = control.disabled;
    // Held by hidden or disabled sheets and tabs, or by a tab that is not the current one.
    rt::FieldNo parent = control.layout.parent;
    for (int depth = 0; parent != 0 && depth < rt::MaxHolderDepth; ++depth) {
      const auto* holder = snapshot.Control(parent);
      if (holder == nullptr) break;
      hidden = hidden || holder->hidden;
      disabled = disabled || holder->disabled;
      if (holder->layout.kind == rt::ControlKind::Tab) {
        auto tab = controls_.find(parent);
        if (tab != controls_.end() && tab->second.sheet != nullptr &&
            tab->second.sheet->currentWidget() != tab->second.widget) {
          hidden = true;
        }
      }
      parent = holder->layout.parent;
    }
    if (view.kind == rt::ControlKind::Tab) {
      const int index = view.sheet->indexOf(view.widget);
      if (view.sheet->isTabVisible(index) == control.hidden) view.sheet->setTabVisible(index, !control.hidden);
      if (view.sheet->isTabEnabled(index) == control.disabled) view.sheet->setTabEnabled(index, !control.disabled);
      continue;
    }
    if (view.widget->isHidden() != hidden) view.widget->setVisible(!hidden);
    if (view.widget->isEnabled() == disabled) view.widget->setEnabled(!disabled);
  }
}

void WindowView::ApplyAlerts(const std::vector<rt::KeyCode>& alerts) {
  for (auto& [code, shortcut] : shortcuts_) delete shortcut;
  shortcuts_.clear();
  closeKey_->setEnabled(std::find(alerts.begin(), alerts.end(), rt::KeyCode{rt::Key::Esc}) == alerts.end());
  for (rt::KeyCode code : alerts) {
    const auto key = ToQtKey(code);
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
