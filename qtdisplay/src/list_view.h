// A runtime list on the screen: an item view over a tree model of the list's rows (a node's
// children are the deeper rows after it), with the tree's indentation and expanders drawn from the
// levels and each row's own colours.
#pragma once

#include <QAbstractItemModel>
#include <QAccessible>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <map>
#include <vector>

#include "qtdisplay/dialog_units.h"
#include "runtime/list_control.h"
#include "runtime/snapshot.h"

namespace qtdisplay {

// Item data roles beyond Qt's own.
enum ListRole {
  SelectedForegroundRole = Qt::UserRole + 1,
  SelectedBackgroundRole,
  DepthRole,
  ChildrenRole,
  ExpandedRole,
  RowNumberRole,  // the 1-based row of the list
};

// QColor for a packed colour (red in the low byte); invalid for NoColour.
QColor ToQColor(rt::Colour colour);

class ListModel final : public QAbstractItemModel {
 public:
  struct Item {
    rt::ListRow row;
    rt::ShownRow shown;
    friend bool operator==(const Item&, const Item&) = default;
  };

  using QAbstractItemModel::QAbstractItemModel;
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Replaces the rows, telling the view only what changed: the same shape of the tree keeps its
  // indexes (opening a node changes only the sign of its level). False when the shape changed.
  bool SetRows(const std::vector<rt::ListRow>& rows, bool tree);
  void SetColumns(std::vector<rt::ListColumn> columns);
  // The rows that show, in the order they show.
  const std::vector<Item>& Items() const noexcept { return shown_; }
  // Every row, shown or not, in the list's order.
  std::vector<Item> AllItems() const;
  const std::vector<rt::ListColumn>& Columns() const noexcept { return columns_; }
  // The position in Items() of list row `row`; -1 when it does not show.
  int ModelRowOf(long row) const;
  // The index of list row `row` (1-based), shown or not; invalid when there is no such row.
  QModelIndex IndexOfRow(long row, int column = 0) const;
  // The index of the row at `position` in Items().
  QModelIndex IndexOfShown(int position, int column = 0) const;
  // Tree relations of list row `row`: its parent row (0 at the top), its children rows, and
  // whether it is a node, and an open one.
  long ParentRow(long row) const;
  std::vector<long> ChildRows(long row) const;  // row 0: the top level
  const Item* ItemOfRow(long row) const;         // the row with its own shape, shown or not

 private:
  struct Node {
    Item item;
    int parent = -1;  // position in nodes_
    int place = 0;    // its row under the parent
    std::vector<int> children;
  };
  const Node* NodeOf(const QModelIndex& index) const;

  std::vector<Node> nodes_;  // every row of the list, in order
  std::vector<int> top_;
  std::vector<Item> shown_;
  std::vector<rt::ListColumn> columns_;
};

class ListView;

class RowDelegate final : public QStyledItemDelegate {
 public:
  explicit RowDelegate(ListView* view);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  ListView* view_;
};

class ListView final : public QTreeView {
 public:
  ListView(rt::WindowId window, rt::FieldNo field, QWidget* parent);
  ~ListView() override;

  // Shows one snapshot of the control; `base` is the window's dialog base.
  void Render(const rt::ControlSnapshot& control, DialogBase base);

  ListModel& Model() noexcept { return model_; }
  const ListModel& Model() const noexcept { return model_; }
  bool IsTree() const noexcept { return tree_; }
  long SelectedRow() const noexcept { return selected_; }
  // Where a cell's text starts and where its expander sits, for painting and for clicks.
  int TextIndent(const QModelIndex& index) const;
  QRect ExpanderRect(const QRect& cell, const QModelIndex& index) const;
  // The accessible interface of list row `row`, made once and kept while the view lives.
  QAccessibleInterface* RowInterface(long row) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  // What can be done with a row, by the right button, Shift+F10 or the Menu key: open it, and on a
  // tree's node expand or collapse it; each goes to the window as the keys and clicks do.
  void contextMenuEvent(QContextMenuEvent* event) override;
  // The view's own accessibility events name rows of a flat table; the rows' own interfaces
  // tell a screen reader instead.
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
  void ShowSelection();
  void ShowExpansion();
  void TellStates(const std::vector<ListModel::Item>& before);
  bool OnExpander(const QPoint& at, const QModelIndex& index) const;

  rt::WindowId window_;
  rt::FieldNo field_;
  ListModel model_;
  RowDelegate delegate_;
  bool tree_ = false;
  long selected_ = 0;
  long top_ = 0;
  int levelIndent_ = 16;
  int expanderSize_ = 12;
  std::vector<rt::ListColumn> columns_;
  DialogBase base_;
  int listWidthUnits_ = -2;
  bool firstRender_ = true;
  mutable std::map<long, QAccessible::Id> rowIds_;
};

}  // namespace qtdisplay
