#include "list_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "qtdisplay/keys.h"
#include "runtime/display.h"

namespace qtdisplay {

QColor ToQColor(rt::Colour colour) {
  if (colour == rt::NoColour || colour < 0) return {};
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// --- ListModel

int ListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int ListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : std::max(1, static_cast<int>(columns_.size()));
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const Item& item = items_[static_cast<std::size_t>(index.row())];
  const bool first = index.column() == 0;
  switch (role) {
    case Qt::DisplayRole:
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
  const int after = std::max(1, static_cast<int>(columns.size()));
  if (after > before) {
    beginInsertColumns({}, before, after - 1);
    columns_ = std::move(columns);
    endInsertColumns();
  } else if (after < before) {
    beginRemoveColumns({}, after, before - 1);
    columns_ = std::move(columns);
    endRemoveColumns();
  } else {
    columns_ = std::move(columns);
  }
  emit headerDataChanged(Qt::Horizontal, 0, after - 1);
  if (!items_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, after - 1));
}

void ListModel::SetItems(std::vector<Item> items) {
  const int oldCount = static_cast<int>(items_.size());
  const int newCount = static_cast<int>(items.size());
  int prefix = 0;
  while (prefix < oldCount && prefix < newCount && items_[prefix] == items[prefix]) ++prefix;
  int suffix = 0;
  while (suffix < oldCount - prefix && suffix < newCount - prefix &&
         items_[oldCount - 1 - suffix] == items[newCount - 1 - suffix]) {
    ++suffix;
  }
  const int oldMiddle = oldCount - prefix - suffix;
  const int newMiddle = newCount - prefix - suffix;
  const int common = std::min(oldMiddle, newMiddle);
  for (int i = prefix; i < prefix + common; ++i) items_[i] = items[i];
  if (common > 0) emit dataChanged(index(prefix, 0), index(prefix + common - 1, columnCount() - 1));
  if (newMiddle > oldMiddle) {
    beginInsertRows({}, prefix + common, prefix + newMiddle - 1);
    items_.insert(items_.begin() + prefix + common, items.begin() + prefix + common, items.begin() + prefix + newMiddle);
    endInsertRows();
  } else if (oldMiddle > newMiddle) {
    beginRemoveRows({}, prefix + common, prefix + oldMiddle - 1);
    items_.erase(items_.begin() + prefix + common, items_.begin() + prefix + oldMiddle);
    endRemoveRows();
  }
}

int ListModel::ModelRowOf(long row) const {
  auto found = std::lower_bound(items_.begin(), items_.end(), row,
                                [](const Item& item, long wanted) { return item.shown.row < wanted; });
  if (found == items_.end() || found->shown.row != row) return -1;
  return static_cast<int>(found - items_.begin());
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
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem item(option);
  initStyleOption(&item, index);
  const QWidget* widget = view_;
  QStyle* style = widget->style();
  const int indent = view_->TextIndent(index);
  if (indent > 0) {
    if (!(item.state & QStyle::State_Selected) && item.backgroundBrush.style() != Qt::NoBrush) {
      painter->fillRect(option.rect, item.backgroundBrush);
    }
    if (view_->IsTree() && index.column() == 0 && index.data(ChildrenRole).toBool()) {
      QStyleOption branch;
      branch.initFrom(widget);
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
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setExpandsOnDoubleClick(false);
  setIndentation(0);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHeaderHidden(true);
  setFocusPolicy(Qt::StrongFocus);
  header()->setStretchLastSection(true);
}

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

QRect ListView::ExpanderRect(const QRect& cell, const QModelIndex& index) const {
  int left = cell.left() + (index.data(DepthRole).toInt() - 1) * levelIndent_;
  const auto& columns = model_.Columns();
  if (!columns.empty()) left += PixelsX(columns.front().indent, base_);
  return {left, cell.top() + (cell.height() - expanderSize_) / 2, expanderSize_, expanderSize_};
}

bool ListView::OnExpander(const QPoint& at, const QModelIndex& index) const {
  if (!tree_ || !index.data(ChildrenRole).toBool()) return false;
  const QModelIndex first = index.siblingAtColumn(0);
  return ExpanderRect(visualRect(first), first).adjusted(-2, -2, 2, 2).contains(at);
}

void ListView::Render(const rt::ControlSnapshot& control, DialogBase base) {
  const bool baseChanged = !(base == base_);
  base_ = base;
  tree_ = control.layout.tree;
  expanderSize_ = std::max(9, fontMetrics().height() - 5);
  levelIndent_ = expanderSize_ + 4;

  const int widthUnits = control.layout.at.width;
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

  const auto shown = rt::ShownRows(control.rows, tree_);
  std::vector<ListModel::Item> items;
  items.reserve(shown.size());
  for (const auto& row : shown) items.push_back({control.rows[static_cast<std::size_t>(row.row - 1)], row});
  const bool rowsChanged = items != model_.Items();
  model_.SetItems(std::move(items));

  // One line high: a list that shows its highlighted row with no room for scroll bars.
  const int rowHeight = std::max(1, sizeHintForRow(0) > 0 ? sizeHintForRow(0) : fontMetrics().height());
  const bool oneLine = height() < 2 * rowHeight + 2 * frameWidth();
  setHorizontalScrollBarPolicy(oneLine ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(oneLine ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);

  const bool selectionMoved = control.selectedRow != selected_;
  selected_ = control.selectedRow;
  ShowSelection();
  // The runtime places the list's top row; the list follows it when it moves, and otherwise
  // keeps the scroll the user gave it.
  const bool topMoved = control.topRow != top_;
  top_ = control.topRow;
  const int topModelRow = model_.ModelRowOf(top_);
  if (topModelRow >= 0 && (topMoved || firstRender_ || (rowsChanged && oneLine))) {
    scrollTo(model_.index(topModelRow, 0), QAbstractItemView::PositionAtTop);
  }
  const int modelRow = model_.ModelRowOf(selected_);
  if (modelRow >= 0 && (selectionMoved || firstRender_)) scrollTo(model_.index(modelRow, 0), QAbstractItemView::EnsureVisible);
  firstRender_ = false;
  viewport()->update();
}

void ListView::ShowSelection() {
  const int modelRow = model_.ModelRowOf(selected_);
  if (modelRow < 0) {
    selectionModel()->clearSelection();
    return;
  }
  const QModelIndex index = model_.index(modelRow, 0);
  if (selectionModel()->isRowSelected(modelRow, {}) && currentIndex().row() == modelRow) return;
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ListView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
  const QPoint at = event->position().toPoint();
  const QModelIndex index = indexAt(at);
  if (!index.isValid() || event->button() != Qt::LeftButton) return;
  const auto& item = model_.Items()[static_cast<std::size_t>(index.row())];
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
  if (!index.isValid() || event->button() != Qt::LeftButton || OnExpander(at, index)) return;
  rt::Input::Choose(window_, field_, model_.Items()[static_cast<std::size_t>(index.row())].shown.row);
}

// The highlight moves only when the window says so: dragging selects nothing by itself.
void ListView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void ListView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

// The runtime decides what a key does to the list; the list shows it when the next snapshot comes.
void ListView::keyPressEvent(QKeyEvent* event) {
  const auto code = FromQtKey(QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
  if (!code || !rt::Key::ListKey(*code)) {
    event->ignore();  // the window's: accelerators, Esc, the default button
    return;
  }
  event->accept();
  rt::Input::KeyOn(window_, field_, *code);
}

void ListView::focusInEvent(QFocusEvent* event) {
  QTreeView::focusInEvent(event);
  ShowSelection();
}

}  // namespace qtdisplay
