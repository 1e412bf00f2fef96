/*
 * Shows a runtime list or tree in a Qt tree view and hands the user's clicks and keys back to the
 * runtime. Render takes a snapshot, lets the model rebuild its nodes, then brings expansion,
 * scroll and highlight into line with it. The delegate draws indents, expanders and row colours,
 * using the same geometry that the mouse handlers test. Input handlers leave rows and highlight as
 * they are: they call rt::Input, and the change shows with a later snapshot. Row numbers start at
 * 1 and count rows in closed branches too.
 */
#include "list_view.h"

#include <QHeaderView>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "accessible.h"
#include "contrast.h"
#include "qtdisplay/qt_keys.h"
#include "runtime/display.h"

namespace qtdisplay {

// Red is in the low byte: 0x0000FF is pure red and 0xFF0000 pure blue. A negative value gives an
// invalid QColor, which data() turns into an empty answer so that the style's colour stays.
QColor ToQColor(rt::Colour colour) {
  if (colour == rt::NoColour || colour < 0) return {};
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// --- ListModel

const ListModel::Node* ListModel::NodeOf(const QModelIndex& index) const {
  // An index carries its node's position in nodes_ as internal id, which is the row number less
  // one. The model and range checks come before that id is trusted as a subscript.
  if (!index.isValid() || index.model() != this || index.internalId() >= nodes_.size()) return nullptr;
  return &nodes_[static_cast<std::size_t>(index.internalId())];
}

QModelIndex ListModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column < 0 || column >= columnCount()) return {};
  const std::vector<int>* under = &top_;
  if (parent.isValid()) {
    const Node* node = NodeOf(parent);
    // Children hang from column 0 alone, as Qt's tree views expect; rowCount keeps the same rule.
    if (node == nullptr || parent.column() != 0) return {};
    under = &node->children;
  }
  if (static_cast<std::size_t>(row) >= under->size()) return {};
  return createIndex(row, column, static_cast<quintptr>((*under)[static_cast<std::size_t>(row)]));
}

QModelIndex ListModel::parent(const QModelIndex& child) const {
  const Node* node = NodeOf(child);
  if (node == nullptr || node->parent < 0) return {};
  const Node& up = nodes_[static_cast<std::size_t>(node->parent)];
  return createIndex(up.place, 0, static_cast<quintptr>(node->parent));
}

int ListModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return static_cast<int>(top_.size());
  const Node* node = NodeOf(parent);
  return node == nullptr || parent.column() != 0 ? 0 : static_cast<int>(node->children.size());
}

int ListModel::columnCount(const QModelIndex& /*parent*/) const {
  // A list without columns still has one, so that its rows' text has a place to show.
  return std::max(1, static_cast<int>(columns_.size()));
}

bool ListModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant ListModel::data(const QModelIndex& index, int role) const {
  const Node* node = NodeOf(index);
  if (node == nullptr) return {};
  const Item& item = node->item;
  const bool first = index.column() == 0;
  switch (role) {
    case Qt::DisplayRole:
      // A row has one text, shown in the first column; further columns answer with an empty
      // string.
      return first ? QString::fromStdString(item.row.text) : QString();
    case Qt::ForegroundRole:
      if (auto colour = ToQColor(item.row.normalFg); colour.isValid()) return QBrush(colour);
      return {};
    case Qt::BackgroundRole:
      if (auto colour = ToQColor(item.row.normalBg); colour.isValid()) return QBrush(colour);
      return {};
    case Qt::TextAlignmentRole: {
      char alignment = 'L';
      if (static_cast<std::size_t>(index.column()) < columns_.size()) {
        alignment = columns_[static_cast<std::size_t>(index.column())].alignment;
      }
      Qt::Alignment horizontal = Qt::AlignLeft;
      if (alignment == 'R' || alignment == 'D') horizontal = Qt::AlignRight;
      if (alignment == 'C') horizontal = Qt::AlignHCenter;
      return QVariant::fromValue(horizontal | Qt::AlignVCenter);
    }
    case SelectedForegroundRole:
      if (auto colour = ToQColor(item.row.selectedFg); colour.isValid()) return colour;
      return {};
    case SelectedBackgroundRole:
      if (auto colour = ToQColor(item.row.selectedBg); colour.isValid()) return colour;
      return {};
    case DepthRole:
      return item.shown.depth;
    case ChildrenRole:
      return item.shown.children;
    case ExpandedRole:
      return item.shown.expanded;
    case RowNumberRole:
      return static_cast<qlonglong>(item.shown.row);
    default:
      return {};
  }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || static_cast<std::size_t>(section) >= columns_.size()) return QString();
  return QString::fromStdString(columns_[static_cast<std::size_t>(section)].header);
}

void ListModel::SetColumns(std::vector<rt::ListColumn> columns) {
  if (columns == columns_) return;
  const int before = columnCount();
  // Counted like columnCount(), with a minimum of one: going from no columns to one is not a new
  // shape and needs no reset.
  const int after = std::max(1, static_cast<int>(columns.size()));
  if (after != before) {
    // Every node has the same columns: a new count is a new shape.
    beginResetModel();
    columns_ = std::move(columns);
    endResetModel();
    return;
  }
  columns_ = std::move(columns);
  emit headerDataChanged(Qt::Horizontal, 0, after - 1);
  if (!nodes_.empty()) {
    // One dataChanged may span only rows with the same parent, so the top rows are reported here
    // and each node's children on their own below.
    emit dataChanged(index(0, 0), index(rowCount() - 1, after - 1));
    for (const Node& node : nodes_) {
      if (!node.children.empty()) {
        // The node's distance from the start of nodes_ is the internal id that createIndex needs.
        const QModelIndex under = createIndex(node.place, 0, static_cast<quintptr>(&node - nodes_.data()));
        emit dataChanged(index(0, 0, under), index(static_cast<int>(node.children.size()) - 1, after - 1, under));
      }
    }
  }
}

// Builds the new nodes beside the old ones, then either replaces everything with a reset or
// updates changed items in place. Returns true when the shape was kept, in which case the view's
// indexes, expansion and scroll survive.
bool ListModel::SetRows(const std::vector<rt::ListRow>& rows, bool tree) {
  // Every row's depth and children as if every node were open; open is the row's own sign.
  std::vector<rt::ListRow> open(rows);
  for (auto& row : open) {
    // A negative level marks a closed node. INT32_MIN has no positive counterpart in 32 bits, so
    // it becomes INT32_MAX instead of overflowing.
    if (row.level < 0) row.level = row.level == INT32_MIN ? INT32_MAX : -row.level;
  }
  // With every node open, shapes must hold one entry per row in row order, since the loop below
  // reads it by the same i as rows.
  const auto shapes = rt::ShownRows(open, tree);
  std::vector<Node> nodes(rows.size());
  std::vector<int> top;
  std::vector<int> path;  // the open chain of ancestors
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Node& node = nodes[i];
    node.item = {rows[i], shapes[i]};
    // The sign is read from the original row, because the copy in `open` has lost it; a row
    // without children is never expanded.
    node.item.shown.expanded = shapes[i].children && rows[i].level >= 0;
    // Drops the ancestors that are not above this row. With depths 1, 2, 3, 2, the fourth row pops
    // the third and the second, and the first becomes its parent.
    while (!path.empty() && nodes[static_cast<std::size_t>(path.back())].item.shown.depth >= shapes[i].depth) {
      path.pop_back();
    }
    node.parent = path.empty() ? -1 : path.back();
    auto& siblings = path.empty() ? top : nodes[static_cast<std::size_t>(path.back())].children;
    // Taken before the push, so it is the row's zero-based position among its siblings.
    node.place = static_cast<int>(siblings.size());
    siblings.push_back(static_cast<int>(i));
    path.push_back(static_cast<int>(i));
  }

  bool sameShape = nodes.size() == nodes_.size();
  // Parents alone settle the shape: children are added in row order, so equal parents mean equal
  // places and child lists too.
  for (std::size_t i = 0; sameShape && i < nodes.size(); ++i) sameShape = nodes[i].parent == nodes_[i].parent;
  if (!sameShape) {
    beginResetModel();
    nodes_ = std::move(nodes);
    top_ = std::move(top);
    endResetModel();
  } else {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (nodes[i].item == nodes_[i].item) continue;
      // Only the item is replaced; parent, place and children are already right, and indexes held
      // by the view stay valid.
      nodes_[i].item = nodes[i].item;
      const QModelIndex first = createIndex(nodes_[i].place, 0, static_cast<quintptr>(i));
      emit dataChanged(first, first.siblingAtColumn(columnCount() - 1));
    }
  }
  // Rebuilt after nodes_ is up to date, from the rows with their closed signs, so it holds copies
  // of the new items that no closed branch hides.
  shown_.clear();
  for (const auto& row : rt::ShownRows(rows, tree)) {
    shown_.push_back(nodes_[static_cast<std::size_t>(row.row - 1)].item);
  }
  return sameShape;
}

// Copies, so that Render can compare the old states with the new after SetRows has changed the
// nodes. Rows inside closed branches are included.
std::vector<ListModel::Item> ListModel::AllItems() const {
  std::vector<Item> items;
  items.reserve(nodes_.size());
  for (const Node& node : nodes_) items.push_back(node.item);
  return items;
}

// Gives the position among the shown rows, or -1 for a row that is hidden or does not exist. If
// row 1 is closed over rows 2 and 3, row 4 is at position 1 and row 2 gives -1. The binary search
// needs shown_ in ascending row order.
int ListModel::ModelRowOf(long row) const {
  auto found = std::lower_bound(shown_.begin(), shown_.end(), row,
                                [](const Item& item, long wanted) { return item.shown.row < wanted; });
  if (found == shown_.end() || found->shown.row != row) return -1;
  return static_cast<int>(found - shown_.begin());
}

// Works for a row in a closed branch as well; ShowExpansion needs that to set nodes nobody sees
// yet.
QModelIndex ListModel::IndexOfRow(long row, int column) const {
  if (row < 1 || static_cast<std::size_t>(row) > nodes_.size() || column < 0 || column >= columnCount()) return {};
  const std::size_t at = static_cast<std::size_t>(row - 1);
  return createIndex(nodes_[at].place, column, static_cast<quintptr>(at));
}

// `position` counts shown rows from 0, as ModelRowOf returns it; it is neither a row number nor a
// place among siblings.
QModelIndex ListModel::IndexOfShown(int position, int column) const {
  if (position < 0 || static_cast<std::size_t>(position) >= shown_.size()) return {};
  return IndexOfRow(shown_[static_cast<std::size_t>(position)].shown.row, column);
}

long ListModel::ParentRow(long row) const {
  if (row < 1 || static_cast<std::size_t>(row) > nodes_.size()) return 0;
  // The stored parent is zero-based with -1 for none, so adding one yields a row number, or 0 for
  // the top level. An unknown row gives 0 as well.
  return nodes_[static_cast<std::size_t>(row - 1)].parent + 1;
}

// Row 0 stands for the list itself. The children of a closed node are returned too; callers that
// want only reachable ones check the state themselves.
std::vector<long> ListModel::ChildRows(long row) const {
  const std::vector<int>* under = &top_;
  if (row != 0) {
    if (row < 1 || static_cast<std::size_t>(row) > nodes_.size()) return {};
    under = &nodes_[static_cast<std::size_t>(row - 1)].children;
  }
  std::vector<long> rows;
  rows.reserve(under->size());
  for (int at : *under) rows.push_back(at + 1);
  return rows;
}

// Returns null past the last row, which ShowExpansion uses to end its loop. The pointer goes into
// nodes_, so do not keep it across SetRows.
const ListModel::Item* ListModel::ItemOfRow(long row) const {
  if (row < 1 || static_cast<std::size_t>(row) > nodes_.size()) return nullptr;
  return &nodes_[static_cast<std::size_t>(row - 1)].item;
}

// --- RowDelegate

RowDelegate::RowDelegate(ListView* view) : QStyledItemDelegate(view), view_(view) {}

void RowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  // The style paints a selected row with the palette's highlight, whatever the background role
  // says, so each row's own selected colours go into its palette.
  const QVariant foreground = index.data(SelectedForegroundRole);
  const QVariant background = index.data(SelectedBackgroundRole);
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    if (foreground.isValid()) option->palette.setColor(group, QPalette::HighlightedText, foreground.value<QColor>());
    if (background.isValid()) option->palette.setColor(group, QPalette::Highlight, background.value<QColor>());
  }
  // Comes after the row's own colours are in the palette, so that those are what gets corrected.
  if (HighContrast()) {
    // Every row readable: its text against what it is drawn on, normal and selected.
    const QColor base = option->backgroundBrush.style() != Qt::NoBrush ? option->backgroundBrush.color()
                                                                      : option->palette.color(QPalette::Base);
    // Disabled is included here, unlike above, so a disabled list stays readable too.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      option->palette.setColor(group, QPalette::Text, ReadableOn(option->palette.color(group, QPalette::Text), base));
      option->palette.setColor(group, QPalette::HighlightedText,
                               ReadableOn(option->palette.color(group, QPalette::HighlightedText),
                                          option->palette.color(group, QPalette::Highlight)));
    }
  }
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem item(option);
  initStyleOption(&item, index);
  const QWidget* widget = view_;
  QStyle* style = widget->style();
  const int indent = view_->TextIndent(index);
  if (const QVariant own = index.data(SelectedBackgroundRole); own.isValid() && (item.state & QStyle::State_Selected)) {
    // A row's own selected colours are drawn as given: neither the style's highlight nor its focus
    // frame (a gradient over the row in an active window) is drawn over them.
    painter->fillRect(option.rect, own.value<QColor>());
    // Read after initStyleOption, so it is already the readable colour in high contrast. It goes
    // into Text because the style uses that role once the selected state is removed.
    const QColor text = item.palette.color(QPalette::Active, QPalette::HighlightedText);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      item.palette.setColor(group, QPalette::Text, text);
    }
    item.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    // Otherwise the row's normal background would be painted over the fill.
    item.backgroundBrush = Qt::NoBrush;
  }
  if (indent > 0) {
    // The style will paint from the indented left edge on, so the background under the indent has
    // to be filled here.
    if (!(item.state & QStyle::State_Selected) && item.backgroundBrush.style() != Qt::NoBrush) {
      painter->fillRect(option.rect, item.backgroundBrush);
    }
    if (view_->IsTree() && index.column() == 0 && index.data(ChildrenRole).toBool()) {
      QStyleOption branch;
      branch.initFrom(widget);
      // Uses the full cell, not the shifted item rectangle, because ExpanderRect adds the level's
      // indent itself.
      branch.rect = view_->ExpanderRect(option.rect, index);
      branch.state = QStyle::State_Item | QStyle::State_Children;
      if (index.data(ExpandedRole).toBool()) branch.state |= QStyle::State_Open;
      if (widget->isEnabled()) branch.state |= QStyle::State_Enabled;
      style->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, painter, widget);
    }
    item.rect.setLeft(item.rect.left() + indent);
  }
  style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
}

// --- ListView

ListView::ListView(rt::WindowId window, rt::FieldNo field, QWidget* parent)
    : QTreeView(parent), window_(window), field_(field), model_(this), delegate_(this) {
  setModel(&model_);
  setItemDelegate(&delegate_);
  // The view's own branches, indentation and click handling are off: the delegate draws the
  // expander and the indent, and mousePressEvent asks the runtime to open or close. ShowExpansion
  // can still call setExpanded.
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setExpandsOnDoubleClick(false);
  setIndentation(0);
  setUniformRowHeights(true);
  // The focus frame is the delegate's, per row: the view's own one across the row would lay the
  // style's highlight over a row's own selected colours.
  setAllColumnsShowFocus(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHeaderHidden(true);
  setFocusPolicy(Qt::StrongFocus);
  header()->setStretchLastSection(true);
}

ListView::~ListView() {
  // A row's interface has no QObject whose end would remove it from Qt's cache, so the list
  // removes those it registered.
  for (const auto& [row, id] : rowIds_) QAccessible::deleteAccessibleInterface(id);
}

// Gives one interface per row number, made on first request and found again by its id, so a screen
// reader keeps meeting the same object. If Qt no longer knows the id, a new interface takes its
// place. It stands for the number, not the content: when the list shrinks below it, it turns
// invalid.
QAccessibleInterface* ListView::RowInterface(long row) const {
  if (auto found = rowIds_.find(row); found != rowIds_.end()) {
    if (QAccessibleInterface* known = QAccessible::accessibleInterface(found->second)) return known;
  }
  QAccessibleInterface* made = NewRowInterface(const_cast<ListView*>(this), row);
  rowIds_[row] = QAccessible::registerAccessibleInterface(made);
  return made;
}

// A screen reader hears a node open or close, whichever way it happened: its new state, and its
// children coming or going (the AT-SPI bridge of Qt 6.4 passes on only the latter).
void ListView::TellStates(const std::vector<ListModel::Item>& before) {
  // Must run after SetRows, since the interfaces read their state from the model; `before` is the
  // state from before it. Rows are matched by number.
  if (!Listening()) return;
  for (const auto& item : before) {
    const ListModel::Item* now = model_.ItemOfRow(item.shown.row);
    if (now == nullptr || now->shown.expanded == item.shown.expanded || !now->shown.children) continue;
    // A node inside a closed branch is no node a screen reader can reach.
    if (model_.ModelRowOf(item.shown.row) < 0) continue;
    QAccessible::State changed;
    // Both flags are set because they mark what changed, not the new value; opening or closing
    // flips the two together.
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(RowInterface(item.shown.row), changed);
    Tell(event);
    for (long child : model_.ChildRows(item.shown.row)) {
      const auto kind = now->shown.expanded ? QAccessible::ObjectCreated : QAccessible::ObjectDestroyed;
      QAccessibleEvent told(RowInterface(child), kind);
      Tell(told);
    }
  }
}

void ListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // Calls QAbstractItemView's version and not QTreeView's, which would send a focus event of its
  // own for the cell; the event below names the row instead.
  QAbstractItemView::currentChanged(current, previous);
  viewport()->update();
  if (Listening() && current.isValid() && hasFocus()) {
    QAccessibleEvent event(RowInterface(current.data(RowNumberRole).toLongLong()), QAccessible::Focus);
    Tell(event);
  }
}

void ListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QAbstractItemView::selectionChanged(selected, deselected);
}

// The distance from the cell's left edge to its text. With an expander of 12 and a level step of
// 16, depth 3 gives 2 * 16 + 12 + 2 = 46 pixels plus the column's own indent. Rows without
// children leave the expander's room too, so siblings line up.
int ListView::TextIndent(const QModelIndex& index) const {
  int indent = 0;
  const auto& columns = model_.Columns();
  if (static_cast<std::size_t>(index.column()) < columns.size()) {
    indent = PixelsX(columns[static_cast<std::size_t>(index.column())].indent, base_);
  }
  if (tree_ && index.column() == 0) {
    indent += (index.data(DepthRole).toInt() - 1) * levelIndent_ + expanderSize_ + 2;
  }
  return indent;
}

// Must agree with TextIndent: the box ends two pixels before the text. In a cell 20 high, a box of
// 12 starts 4 below the top.
QRect ListView::ExpanderRect(const QRect& cell, const QModelIndex& index) const {
  int left = cell.left() + (index.data(DepthRole).toInt() - 1) * levelIndent_;
  const auto& columns = model_.Columns();
  if (!columns.empty()) left += PixelsX(columns.front().indent, base_);
  return {left, cell.top() + (cell.height() - expanderSize_) / 2, expanderSize_, expanderSize_};
}

bool ListView::OnExpander(const QPoint& at, const QModelIndex& index) const {
  if (!tree_ || !index.data(ChildrenRole).toBool()) return false;
  // The box lies in column 0 whichever column was hit. Two pixels on each side also count, which
  // makes it easier to click.
  const QModelIndex first = index.siblingAtColumn(0);
  return ExpanderRect(visualRect(first), first).adjusted(-2, -2, 2, 2).contains(at);
}

void ListView::Render(const rt::ControlSnapshot& control, DialogBase base) {
  const bool baseChanged = !(base == base_);
  base_ = base;
  tree_ = control.layout.tree;
  // Sized from the font, with a minimum of 9: a font 17 high gives a box of 12 and a level step of
  // 16.
  expanderSize_ = std::max(9, fontMetrics().height() - 5);
  levelIndent_ = expanderSize_ + 4;

  const int widthUnits = control.layout.at.width;
  // Sections are resized only when something that sets their width has changed, so a width the
  // user dragged lasts from one snapshot to the next. A new base counts because it turns the same
  // units into other pixels.
  if (firstRender_ || baseChanged || control.columns != columns_ || widthUnits != listWidthUnits_) {
    columns_ = control.columns;
    listWidthUnits_ = widthUnits;
    model_.SetColumns(columns_);
    bool headers = false;
    int total = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      headers = headers || !columns_[i].header.empty();
      const int width = PixelsX(columns_[i].width, base_);
      total += width;
      if (width > 0) header()->resizeSection(static_cast<int>(i), width);
    }
    setHeaderHidden(!headers);
    // A last column wider than the list scrolls; a narrower one fills the rest of the list.
    header()->setStretchLastSection(columns_.empty() || widthUnits == rt::DefaultSize ||
                                    total <= PixelsX(widthUnits, base_));
    if (!columns_.empty()) {
      header()->setSectionResizeMode(static_cast<int>(columns_.size()) - 1,
                                     columns_.back().resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
    }
  }

  // These copies and the scroll position must be taken before SetRows, which replaces the items
  // and may reset the view.
  const std::vector<ListModel::Item> before = model_.Items();
  const std::vector<ListModel::Item> everyBefore = Listening() ? model_.AllItems() : std::vector<ListModel::Item>{};
  const int scrolled = verticalScrollBar()->value();
  const bool shapeKept = model_.SetRows(control.rows, tree_);
  // After a reset the view has every node closed, so expansion is restored before anything is laid
  // out or scrolled.
  ShowExpansion();
  // Nodes that opened or closed are told before the focus moves, so the focused row is heard last.
  if (!firstRender_) TellStates(everyBefore);
  const bool rowsChanged = before != model_.Items();
  // A new shape resets the view; it keeps its place unless the highlight moves it.
  if (!shapeKept) {
    // The layout has to run first: until then the scroll bar has a stale range and could clamp the
    // value.
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(scrolled);
  }

  // One line high: a list that shows its highlighted row with no room for scroll bars.
  const int rowHeight = std::max(1, sizeHintForRow(0) > 0 ? sizeHintForRow(0) : fontMetrics().height());
  // Less than two rows of height counts as one line: with rows of 20 and a frame of 1, anything
  // under 42 pixels.
  const bool oneLine = height() < 2 * rowHeight + 2 * frameWidth();
  setHorizontalScrollBarPolicy(oneLine ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(oneLine ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);

  // Compared before selected_ is overwritten; ShowSelection then reads the new value.
  const bool selectionMoved = control.selectedRow != selected_;
  selected_ = control.selectedRow;
  ShowSelection();
  // The runtime places the list's top row; the list follows it when it moves, and otherwise
  // keeps the scroll the user gave it.
  const bool topMoved = control.topRow != top_;
  top_ = control.topRow;
  const int topModelRow = model_.ModelRowOf(top_);
  // A top row that is hidden or missing gives -1 and scrolls nothing. A one-line list also follows
  // when its rows change, as it has no scroll bar to correct the view with.
  if (topModelRow >= 0 && (topMoved || firstRender_ || (rowsChanged && oneLine))) {
    scrollTo(model_.IndexOfShown(topModelRow), QAbstractItemView::PositionAtTop);
  }
  const int modelRow = model_.ModelRowOf(selected_);
  // Done after the top row is placed, so a newly moved highlight ends up visible even if that
  // shifts the top.
  if (modelRow >= 0 && (selectionMoved || firstRender_)) scrollTo(model_.IndexOfShown(modelRow), QAbstractItemView::EnsureVisible);
  firstRender_ = false;
  viewport()->update();
}

// The view shows what the rows say is open; a node inside a closed one keeps its own state.
void ListView::ShowExpansion() {
  for (long row = 1;; ++row) {
    const ListModel::Item* item = model_.ItemOfRow(row);
    if (item == nullptr) break;
    if (!item->shown.children) continue;
    const QModelIndex index = model_.IndexOfRow(row);
    // Touches only nodes that differ, which spares the view needless work on every snapshot.
    if (isExpanded(index) != item->shown.expanded) setExpanded(index, item->shown.expanded);
  }
}

void ListView::ShowSelection() {
  const int modelRow = model_.ModelRowOf(selected_);
  if (modelRow < 0) {
    // A highlight inside a closed branch, or none at all, shows as no selection; selected_ keeps
    // the number, so the row is highlighted again once it shows.
    selectionModel()->clearSelection();
    return;
  }
  const QModelIndex index = model_.IndexOfShown(modelRow);
  // The parent is needed because index.row() is a place among siblings, not a row number.
  if (selectionModel()->isRowSelected(index.row(), index.parent()) && currentIndex() == index) return;
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ListView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
  const QPoint at = event->position().toPoint();
  const QModelIndex index = indexAt(at);
  if (!index.isValid() || event->button() != Qt::LeftButton) return;
  const auto& item = *model_.ItemOfRow(index.data(RowNumberRole).toLongLong());
  // A click on the expander only opens or closes the node; the highlight stays where it is.
  if (OnExpander(at, index)) {
    if (item.shown.expanded) {
      rt::Input::CollapseNode(window_, field_, item.shown.row);
    } else {
      rt::Input::ExpandNode(window_, field_, item.shown.row);
    }
    return;
  }
  rt::Input::Highlight(window_, field_, item.shown.row);
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  const QPoint at = event->position().toPoint();
  const QModelIndex index = indexAt(at);
  // Qt delivers the second press of a double click here and not to mousePressEvent, so
  // double-clicking an expander toggles it once and chooses nothing.
  if (!index.isValid() || event->button() != Qt::LeftButton || OnExpander(at, index)) return;
  rt::Input::Choose(window_, field_, index.data(RowNumberRole).toLongLong());
}

// The highlight moves only when the window says so: dragging selects nothing by itself.
void ListView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void ListView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

// The runtime decides what a key does to the list; the list shows it when the next snapshot comes.
void ListView::keyPressEvent(QKeyEvent* event) {
  // The keypad flag is removed so that keypad keys count as their ordinary twins.
  const auto code = FromQtKey(QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
  if (!code || !rt::Key::ListKey(*code)) {
    event->ignore();  // the window's: accelerators, Esc, the default button
    return;
  }
  event->accept();
  rt::Input::KeyOn(window_, field_, *code);
}

// The item view's own focus handling would make a current row of its own and name it to a screen
// reader as a cell of a flat table; the highlight is the window's, and so is the focused row.
void ListView::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  long row = selected_;
  QPoint at = event->globalPos();
  if (event->reason() == QContextMenuEvent::Mouse) {
    // Given to the viewport, in its coordinates.
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid()) return;
    row = index.data(RowNumberRole).toLongLong();
    // The highlight is asked to move to the clicked row first, so the menu and the highlight
    // concern the same row.
    if (row != selected_) rt::Input::Highlight(window_, field_, row);
  } else {
    // From the keyboard: under the highlighted row's text.
    const int shown = model_.ModelRowOf(row);
    if (shown < 0) return;
    const QModelIndex index = model_.IndexOfShown(shown);
    // Opens at the lower left of the text, past the indent and expander.
    at = viewport()->mapToGlobal(visualRect(index).bottomLeft() + QPoint(TextIndent(index), 0));
  }
  const ListModel::Item* item = model_.ItemOfRow(row);
  if (item == nullptr) return;
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("menuContextual"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The actions run later, when the list may have new rows, so they hold copies of the numbers and
  // not the item pointer.
  const rt::WindowId window = window_;
  const rt::FieldNo field = field_;
  menu->addAction(QStringLiteral("&Abrir"), [window, field, row] { rt::Input::Choose(window, field, row); });
  if (tree_ && item->shown.children) {
    if (item->shown.expanded) {
      menu->addAction(QStringLiteral("&Contraer"), [window, field, row] { rt::Input::CollapseNode(window, field, row); });
    } else {
      menu->addAction(QStringLiteral("&Expandir"), [window, field, row] { rt::Input::ExpandNode(window, field, row); });
    }
  }
  menu->popup(at);
}

// The list's own focus event, which Qt sends right after this, reaches a screen reader as the
// focus of the highlighted row (Route in accessible.cpp).
void ListView::focusInEvent(QFocusEvent* event) {
  // Skips QAbstractItemView's version, which makes an item current when there is none.
  // ShowSelection then puts the window's highlighted row in place, if it is shown.
  QAbstractScrollArea::focusInEvent(event);
  ShowSelection();
  viewport()->update();
}

}  // namespace qtdisplay
