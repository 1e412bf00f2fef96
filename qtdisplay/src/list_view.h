// A runtime list on the screen: a flat item view over the rows that show, with the tree's
// indentation and expanders drawn from the levels and each row's own colours.
#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <vector>

#include "qtdisplay/dialog_units.h"
#include "runtime/tree_rows.h"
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

class ListModel final : public QAbstractTableModel {
 public:
  struct Item {
    rt::ListRow row;
    rt::ShownRow shown;
    friend bool operator==(const Item&, const Item&) = default;
  };

  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Replaces the rows, telling the view only what changed.
  void SetItems(std::vector<Item> items);
  void SetColumns(std::vector<rt::ListColumn> columns);
  const std::vector<Item>& Items() const noexcept { return items_; }
  const std::vector<rt::ListColumn>& Columns() const noexcept { return columns_; }
  // The model row that shows list row `row`; -1 when it does not show.
  int ModelRowOf(long row) const;

 private:
  std::vector<Item> items_;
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

  // Shows one snapshot of the control; `base` is the window's dialog base.
  void Render(const rt::ControlSnapshot& control, DialogBase base);

  ListModel& Model() noexcept { return model_; }
  bool IsTree() const noexcept { return tree_; }
  long SelectedRow() const noexcept { return selected_; }
  // Where a cell's text starts and where its expander sits, for painting and for clicks.
  int TextIndent(const QModelIndex& index) const;
  QRect ExpanderRect(const QRect& cell, const QModelIndex& index) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void ShowSelection();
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
};

}  // namespace qtdisplay
