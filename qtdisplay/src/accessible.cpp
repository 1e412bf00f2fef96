#include "accessible.h"

#include <QAccessibleWidget>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFocusFrame>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <mutex>
#include <optional>

#include "list_view.h"
#include "window_view.h"

namespace qtdisplay {
namespace {

// The rows under `row` (0: the top level) that a screen reader meets: a closed node has none.
std::vector<long> ReachableChildren(const ListView& view, long row) {
  // Row 0 is the list and skips this check, so its top rows are listed in flat lists and trees
  // alike. A row of a flat list has no children.
  if (row != 0) {
    const ListModel::Item* item = view.Model().ItemOfRow(row);
    if (!view.IsTree() || item == nullptr || !item->shown.expanded) return {};
  }
  return view.Model().ChildRows(row);
}

// The child of `ancestor` (a row, or 0 for the list) on the way down to `row`; 0 when there is none.
long StepTowards(const ListView& view, long ancestor, long row) {
  // Climbs from the row until the parent is the ancestor. With row 5 under 3 under 1, ancestor 1
  // gives 3 and ancestor 0 gives 1. Starting at the ancestor itself, or outside its branch, the
  // climb reaches the top and gives 0. The depth limit ends the loop even if the parents formed a
  // ring.
  for (int depth = 0; row != 0 && depth < 1 << 20; ++depth) {
    const long up = view.Model().ParentRow(row);
    if (up == ancestor) return row;
    row = up;
  }
  return 0;
}

// The 0-based position of the row among its siblings, or -1, which Qt takes as "not a child".
int PlaceOf(const std::vector<long>& rows, long row) {
  auto found = std::find(rows.begin(), rows.end(), row);
  return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
}

// The row under a point of the screen, 0 for none.
long RowAt(const ListView& view, int x, int y) {
  // Screen readers ask in screen coordinates, while indexAt expects those of the viewport.
  const QModelIndex index = view.indexAt(view.viewport()->mapFromGlobal(QPoint(x, y)));
  return index.isValid() ? index.data(RowNumberRole).toLongLong() : 0;
}

class RowAccessible final : public QAccessibleInterface {
 public:
  RowAccessible(ListView* view, long row) : view_(view), row_(row) {}

  long Row() const { return row_; }
  const ListView* View() const { return view_.data(); }

  bool isValid() const override { return view_ && view_->Model().ItemOfRow(row_) != nullptr; }
  // A row has no QObject of its own; it is drawn by the view.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation) const override {
    return {};
  }
  QAccessibleInterface* focusChild() const override { return nullptr; }

  QAccessibleInterface* childAt(int x, int y) const override {
    if (!isValid()) return nullptr;
    // Gives the direct child on the way to the row under the point, even when that row lies
    // deeper. A point on this row itself, or outside its branch, gives null.
    const long below = StepTowards(*view_, row_, RowAt(*view_, x, y));
    return below == 0 ? nullptr : view_->RowInterface(below);
  }
  QAccessibleInterface* parent() const override {
    if (!isValid()) return nullptr;
    const long up = view_->Model().ParentRow(row_);
    // A top row hangs from the list's own interface, the others from the row above them in the
    // tree.
    return up == 0 ? QAccessible::queryAccessibleInterface(view_.data()) : view_->RowInterface(up);
  }
  QAccessibleInterface* child(int index) const override {
    if (!isValid()) return nullptr;
    const auto rows = ReachableChildren(*view_, row_);
    if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) return nullptr;
    return view_->RowInterface(rows[static_cast<std::size_t>(index)]);
  }
  int childCount() const override {
    return isValid() ? static_cast<int>(ReachableChildren(*view_, row_).size()) : 0;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* row = dynamic_cast<const RowAccessible*>(child);
    // Row numbers repeat from one list to another, so the view must match as well as the number.
    if (!isValid() || row == nullptr || row->View() != view_) return -1;
    return PlaceOf(ReachableChildren(*view_, row_), row->Row());
  }

  QString text(QAccessible::Text kind) const override {
    if (!isValid()) return {};
    if (kind == QAccessible::Name) return QString::fromStdString(view_->Model().ItemOfRow(row_)->row.text);
    if (kind != QAccessible::Description || !view_->IsTree()) return {};
    // The level and the place among the siblings, which Qt 6.4's bridge has no other way to tell.
    const long up = view_->Model().ParentRow(row_);
    const auto siblings = view_->Model().ChildRows(up);
    const int level = view_->Model().ItemOfRow(row_)->shown.depth;
    return RowPlace(level, PlaceOf(siblings, row_) + 1, static_cast<int>(siblings.size()));
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid()) return {};
    const int columns = view_->Model().columnCount();
    // Joins the first and last cells, so that the rectangle spans all columns. It is empty for a
    // row that is not laid out, and only its corner moves to screen coordinates; the size stays.
    QRect place = view_->visualRect(view_->Model().IndexOfRow(row_, 0)) |
                  view_->visualRect(view_->Model().IndexOfRow(row_, columns - 1));
    if (place.isEmpty()) return {};
    place.moveTopLeft(view_->viewport()->mapToGlobal(place.topLeft()));
    return place;
  }

  QAccessible::Role role() const override {
    return view_ && !view_->IsTree() ? QAccessible::ListItem : QAccessible::TreeItem;
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    const ListModel::Item& item = *view_->Model().ItemOfRow(row_);
    state.selectable = true;
    state.focusable = true;
    // Invisible means that the row has no place in the model's shown rows or that the view is
    // hidden; offscreen means that it is merely scrolled out of the viewport.
    if (view_->Model().ModelRowOf(row_) < 0 || !view_->isVisible()) {
      state.invisible = true;
    } else {
      const QRect place = view_->visualRect(view_->Model().IndexOfRow(row_));
      if (!view_->viewport()->rect().intersects(place)) state.offscreen = true;
    }
    if (!view_->isEnabled()) state.disabled = true;
    // The keyboard focus belongs to the view, so the selected row counts as focused while the view
    // has it.
    if (row_ == view_->SelectedRow()) {
      state.selected = true;
      state.focused = view_->hasFocus();
    }
    if (view_->IsTree() && item.shown.children) {
      state.expandable = true;
      state.expanded = item.shown.expanded;
      state.collapsed = !item.shown.expanded;
    }
    return state;
  }

 private:
  // Becomes null by itself when the view is destroyed.
  QPointer<ListView> view_;
  long row_;
};

// A list: a tree when its rows have levels, else a list; its children are its top rows.
class ListAccessible final : public QAccessibleWidget {
 public:
  // The role given here is a placeholder for the base class; role() asks the view each time, since
  // whether it is a tree depends on its rows.
  explicit ListAccessible(ListView* view) : QAccessibleWidget(view, QAccessible::Tree) {}

  QAccessible::Role role() const override { return View()->IsTree() ? QAccessible::Tree : QAccessible::List; }
  int childCount() const override { return static_cast<int>(ReachableChildren(*View(), 0).size()); }
  QAccessibleInterface* child(int index) const override {
    const auto rows = ReachableChildren(*View(), 0);
    if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) return nullptr;
    return View()->RowInterface(rows[static_cast<std::size_t>(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* row = dynamic_cast<const RowAccessible*>(child);
    if (row == nullptr || row->View() != View()) return -1;
    return PlaceOf(ReachableChildren(*View(), 0), row->Row());
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const long below = StepTowards(*View(), 0, RowAt(*View(), x, y));
    return below == 0 ? nullptr : View()->RowInterface(below);
  }
  QAccessibleInterface* focusChild() const override {
    // Focus is passed down to the selected row, provided that the row still exists; otherwise it
    // stays with the list.
    if (!View()->hasFocus() || View()->Model().ItemOfRow(View()->SelectedRow()) == nullptr) return nullptr;
    return View()->RowInterface(View()->SelectedRow());
  }

 private:
  // The cast holds because the constructor accepts nothing but a ListView.
  ListView* View() const { return static_cast<ListView*>(widget()); }
};

// A reference to an object of this application on the accessibility bus, as the bus has them.
struct ObjectReference {
  QString service;
  QDBusObjectPath path;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ObjectReference& reference) {
  argument.beginStructure();
  argument << reference.service << reference.path;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ObjectReference& reference) {
  argument.beginStructure();
  argument >> reference.service >> reference.path;
  argument.endStructure();
  return argument;
}

}  // namespace
}  // namespace qtdisplay

Q_DECLARE_METATYPE(qtdisplay::ObjectReference)

namespace qtdisplay {
namespace {

// Qt 6.4's bridge passes on no change of "expanded": the signal it would send, sent on its own
// connection to the accessibility bus, for the object's path there. Without the bus, nothing.
void SendExpanded(QAccessibleInterface* iface) {
  QDBusConnection bus(QStringLiteral("a11y"));
  if (!bus.isConnected() || iface == nullptr || !iface->isValid()) return;
  static std::once_flag registered;
  std::call_once(registered, [] { qDBusRegisterMetaType<ObjectReference>(); });
  const QString path = QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(iface));
  const ObjectReference self{bus.baseService(), QDBusObjectPath(path)};
  const ObjectReference root{bus.baseService(), QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
  QDBusMessage signal =
      QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"));
  signal.setArguments({QStringLiteral("expanded"), iface->state().expanded ? 1 : 0, 0,
                       QVariant::fromValue(QDBusVariant(QVariant::fromValue(self))), QVariant::fromValue(root)});
  bus.send(signal);
}

QAccessible::UpdateHandler before = nullptr;  // who handled updates before the display

std::function<void(const QAccessibleEvent&)>& Listener() {
  static std::function<void(const QAccessibleEvent&)> listener;
  return listener;
}

// Every accessibility event of the process on its way to the bridge:
// - the focus given to a list goes to its highlighted row, the one a screen reader is to speak
//   (Qt names the list itself after the list has named its row, and the list's name would be
//   spoken last), or, while that row waits for its branches to open, nowhere yet;
// - an event of an interface that is no longer valid goes nowhere (the bridge would only warn);
// - a node's change of "expanded" is sent to the bus as well.
void Route(QAccessibleEvent* event) {
  QAccessibleEvent* passed = event;
  std::optional<QAccessibleEvent> row;
  if (event->type() == QAccessible::Focus && event->child() < 0) {
    if (auto* list = dynamic_cast<ListView*>(event->object()); list != nullptr && list->SelectedRow() >= 1) {
      // A highlighted row that waits for its branches to open is told once it shows (the list's
      // currentChanged); until then the focus is heard where it was.
      if (list->Model().ModelRowOf(list->SelectedRow()) < 0) return;
      row.emplace(list->RowInterface(list->SelectedRow()), QAccessible::Focus);
      passed = &*row;
    }
  }
  // The focus ring is no control: nothing of it is told.
  if (qobject_cast<QFocusFrame*>(passed->object()) != nullptr) return;
  // An object going away is asked nothing: it may be half destroyed.
  if (passed->type() != QAccessible::ObjectDestroyed) {
    QAccessibleInterface* iface = passed->accessibleInterface();
    if (iface == nullptr || !iface->isValid()) return;
    if (passed->type() == QAccessible::StateChanged) {
      const QAccessible::State changed = static_cast<QAccessibleStateChangeEvent*>(passed)->changedStates();
      if (changed.expanded || changed.collapsed) SendExpanded(iface);
    }
  }
  if (Listener()) Listener()(*passed);
  // On to the bridge (or to whoever handled updates before): this handler steps aside meanwhile.
  const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(before);
  QAccessible::updateAccessibility(passed);
  QAccessible::installUpdateHandler(self);
}

// Returning null leaves other objects to Qt's remaining factories. The caller takes over the new
// interface.
QAccessibleInterface* Factory(const QString& /*key*/, QObject* object) {
  if (auto* list = dynamic_cast<ListView*>(object)) return new ListAccessible(list);
  if (auto* window = dynamic_cast<WindowView*>(object)) return new QAccessibleWidget(window, QAccessible::Window);
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  static std::once_flag once;
  std::call_once(once, [] {
    QAccessible::installFactory(&Factory);
    before = QAccessible::installUpdateHandler(&Route);
  });
}

void SetAccessibilityListener(std::function<void(const QAccessibleEvent&)> listener) {
  Listener() = std::move(listener);
}

bool Listening() { return QAccessible::isActive() || static_cast<bool>(Listener()); }

void Tell(QAccessibleEvent& event) { Route(&event); }

QString RowPlace(int level, int place, int siblings) {
  return QStringLiteral("nivel %1, %2 de %3").arg(level).arg(place).arg(siblings);
}

QAccessibleInterface* NewRowInterface(ListView* view, long row) { return new RowAccessible(view, row); }

}  // namespace qtdisplay
