// The controls of a window: made from the first snapshot, their accelerators, and each drawn from
// the snapshots that follow with the states its holders give it.
#include "window_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>

#include "images.h"
#include "list_view.h"
#include "qtdisplay/qt_keys.h"
#include "runtime/display.h"
#include "runtime/layout.h"

namespace qtdisplay {
namespace {

// A check box that does not toggle itself: it asks the window, and shows what the next snapshot says.
class CheckWidget final : public QCheckBox {
 public:
  CheckWidget(rt::WindowId window, rt::FieldNo field, QWidget* parent)
      : QCheckBox(parent), window_(window), field_(field) {}

 protected:
  // Qt calls this on a click to move to the next state. Without the base class's toggle, a checked
  // box sends false and stays checked until RenderControl sees a value other than "1". The
  // setChecked used there does not come through here, so drawing sends nothing back.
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
      // A doubled "&" stands for a plain one, so both are stepped over: in "A && &B" the pair at 2
      // and 3 is passed and the "&" at 5 gives B.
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
    // The text keeps its own case: "Close" with the key L becomes "C&lose". A later text without
    // the letter comes back unmarked.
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

// What a screen reader calls a control: the runtime's rule, which the security definition shares.
QString AccessibleName(const rt::ControlSnapshot& control) { return QString::fromStdString(rt::SpokenName(control)); }

}  // namespace

void SetColour(QWidget* widget, QPalette::ColorRole role, rt::Colour colour) {
  QPalette palette = widget->palette();
  const QColor wanted = ToQColor(colour);
  palette.setColor(role, wanted.isValid() ? wanted : QPalette().color(role));
  widget->setPalette(palette);
}

// Runs once, from the first Render, after the window's font is set. It builds the widgets and
// fills controls_ and fieldOf_; texts, colours and places come later from RenderControl, and
// visibility from ApplyStates.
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
            // Render may take the focus from the entry by hiding or disabling it, and that too
            // ends the editing. Nothing that happens while a snapshot is drawn may go back as
            // typed text.
            if (applying_) return;
            // RenderControl leaves a focused, modified entry alone. Clearing the flag lets
            // snapshots write to it again while the focus stays, as after Enter.
            entry->setModified(false);
            std::string text = entry->text().toStdString();
            const std::uint64_t number = rt::Input::Type(id_, field, text);
            // The text is moved only now, after Type has had it. It is kept with the number of its
            // request, so that RenderControl can go on showing it through Shown until the window
            // has answered.
            if (last_) sentTexts_.Sent(*last_, field, std::move(text), number);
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
            // Adding the first tab already fires this, before any snapshot is in last_; hence the
            // check. The controls lie on the canvas and not in the tab's page, so Qt does not
            // switch them and ApplyStates must.
            if (last_) ApplyStates(*last_);
          });
          view.widget = sheet;
          break;
        }
        case rt::ControlKind::Tab: {
          auto parent = controls_.find(control.layout.parent);
          // A tab whose holder is not a sheet is left out altogether: this continue goes on with
          // the next control, so no view without a widget gets into the maps.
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
    // The buddy must be set before the first RenderControl, which treats a prompt's text
    // differently when it has one. Control gives null for a control that was not made, and the
    // prompt then has no buddy.
    if (label != nullptr) label->setBuddy(Control(snapshot.controls[i + 1].layout.no));
  }
  for (auto& [field, view] : controls_) {
    // Sheets share the canvas with the controls shown on them, and would cover those made earlier
    // if they were not sent to the back.
    if (view.kind == rt::ControlKind::Sheet) view.widget->lower();
  }
  AssignAccelerators(snapshot);
}

// Called once, so a button keeps its key for the life of the window even when its text changes.
// Texts and alerts are gathered before any key is given, so that a button early in the layout
// cannot take a key that a later text names.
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
      // With no keys taken, "Save" gets S and "Send" then gets E. Keys are compared in upper case;
      // signs, spaces and letters outside ASCII are passed over. When no character is left, the
      // button goes without a key.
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
    // isVisibleTo asks about the button and what holds it, not whether the window itself is on
    // screen. A disabled Cancel beside OK leaves OK; with both enabled the next line gives none,
    // so Enter does not choose between them.
    if (view.kind != rt::ControlKind::Button || !view.widget->isVisibleTo(this) || !view.widget->isEnabled()) continue;
    if (only != nullptr) return nullptr;
    only = static_cast<QPushButton*>(view.widget);
  }
  return only;
}

void WindowView::RenderControl(ControlView& view, const rt::ControlSnapshot& control, bool baseChanged) {
  // This points into view.last, so view.last may be replaced only at the very end, after the last
  // comparison.
  const rt::ControlSnapshot* old = view.last ? &*view.last : nullptr;
  const auto& layout = control.layout;
  QWidget* widget = view.widget;
  const bool fresh = old == nullptr;

  // A new control without a font of its own already has the window's.
  if (fresh ? layout.font.has_value() : old->layout.font != layout.font) {
    widget->setFont(layout.font ? ToQFont(*layout.font) : QFont());
    // Reached only when a font is taken away: the empty font, with the mark cleared, makes the
    // control follow the window's font again.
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
      // What the user is typing stays until it is confirmed, and what was sent until the window has it.
      const QString value = QString::fromStdString(sentTexts_.Shown(control));
      // setText would move the cursor and clear the modified flag, so it runs only on a real
      // difference. Focus alone does not hold a value back: an entry that was merely visited still
      // follows the snapshots.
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

  // Comes after font, text and icon because the size hint depends on them. A side equal to
  // DefaultSize takes the hint's, and the other stays as given. A changed base places controls
  // anew even when their layout is the same, since the same units are then other pixels. Tabs are
  // placed by their sheet.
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
    // The depth limit ends the walk even if holders name each other in a ring; 0 means no holder.
    for (int depth = 0; parent != 0 && depth < rt::MaxHolderDepth; ++depth) {
      const auto* holder = snapshot.Control(parent);
      if (holder == nullptr) break;
      hidden = hidden || holder->hidden;
      disabled = disabled || holder->disabled;
      if (holder->layout.kind == rt::ControlKind::Tab) {
        auto tab = controls_.find(parent);
        if (tab != controls_.end() && tab->second.sheet != nullptr &&
            tab->second.sheet->currentWidget() != tab->second.widget) {
          // The current tab is read from the sheet on screen, not from the snapshot: a button on
          // the second tab is hidden while the first is in front, though its own flag says shown.
          hidden = true;
        }
      }
      parent = holder->layout.parent;
    }
    if (view.kind == rt::ControlKind::Tab) {
      const int index = view.sheet->indexOf(view.widget);
      // Hiding the current tab makes Qt pick another, and currentChanged then runs ApplyStates
      // again from inside this loop. That inner run puts right the controls already passed, and
      // the comparison stops the two from calling each other without end.
      if (view.sheet->isTabVisible(index) == control.hidden) view.sheet->setTabVisible(index, !control.hidden);
      if (view.sheet->isTabEnabled(index) == control.disabled) view.sheet->setTabEnabled(index, !control.disabled);
      continue;
    }
    // isHidden is the widget's own flag. isVisible would also be false while the window is not
    // shown, and so could not tell whether this control needs a change.
    if (view.widget->isHidden() != hidden) view.widget->setVisible(!hidden);
    if (view.widget->isEnabled() == disabled) view.widget->setEnabled(!disabled);
  }
}

}  // namespace qtdisplay
