// A Qt display installed as the process's display for one test, and the test window's layout.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTest>
#include <memory>

#include "list_view.h"
#include "live_window.h"
#include "window_places.h"
#include "qtdisplay/qt_display.h"
#include "runtime/display.h"

namespace qtdisplay::testing {

// Numbers start at 1 because the tests pass 0 for the window itself, as in SetText(0, ...) or
// SetHidden(0, ...).
enum Field : rt::FieldNo { Expand = 1, Tree, Sheet, Tab, Exact, Find, Flat, Close };

// Positions are in dialog units, which the tests repeat as numbers: "Cerrar" ends at 190 + 14 =
// 204, and the least-height test needs 204 + 2 to stay below the 210 given here. Change both
// together.
inline rt::WindowLayout TestLayout() {
  rt::WindowLayout layout{.name = "Prueba001",
                          .caption = "Ventana de prueba",
                          .at = {rt::DefaultSize, rt::DefaultSize, 222, 210},
                          .font = {.face = "MS Sans Serif", .points = 8},
                          .colour = rt::Rgb(175, 200, 226)};
  // The order matters: the keyboard test expects Tab to go from Find to Flat. A parent is named by
  // its number and may come later in the list, as Tab does after Expand.
  layout.controls = {
      {.no = Expand, .name = "?Button7", .kind = rt::ControlKind::Button, .at = {87, 30, 77, 14}, .text = "&Expandir Todo", .parent = Tab},
      {.no = Tree, .name = "?List1", .kind = rt::ControlKind::List, .at = {4, 61, 215, 120},
       .font = rt::Font{.face = "Arial", .points = 8, .weight = rt::FontWeightBold}, .background = rt::Rgb(255, 255, 255),
       .cursor = "mano.cur", .tree = true},
      {.no = Sheet, .name = "?Sheet1", .kind = rt::ControlKind::Sheet, .at = {3, 1, 216, 44}},
      {.no = Tab, .name = "?Tab1", .kind = rt::ControlKind::Tab, .parent = Sheet},
      {.no = Exact, .name = "?LOC:EXACT", .kind = rt::ControlKind::Check, .at = {199, 18, rt::DefaultSize, rt::DefaultSize},
       .tip = "Buscar Exactamente", .message = "Exactamente", .parent = Tab},
      {.no = Find, .name = "?loc:find", .kind = rt::ControlKind::Entry, .at = {7, 18, 60, 10}, .picture = "@s255",
       .tip = "Buscar", .message = "Buscar", .parent = Tab},
      {.no = Flat, .name = "?List2", .kind = rt::ControlKind::List, .at = {70, 18, 120, 10}, .parent = Tab},
      {.no = Close, .name = "?Cerrar", .kind = rt::ControlKind::Button, .at = {3, 190, 40, 14}, .text = "Cerrar"},
  };
  return layout;
}

// Rows of the tree: "Raiz" (closed) with two children, then "Otra" with none.
inline std::vector<rt::ListRow> TreeRows() {
  // The size of a level is the depth and a minus sign marks a closed node. Row numbers start at 1
  // and count hidden rows, so "Otra" is row 4 even while it is the second one shown.
  return {{.text = "Raiz", .level = -1}, {.text = "Hijo uno", .level = 2}, {.text = "Hijo dos", .level = 2},
          {.text = "Otra", .level = 1}};
}

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A window another test moved or resized would come back where that test left it.
    QFile::remove(WindowPlacesFile());
    display_ = std::make_shared<QtDisplay>();
    rt::SetDisplay(display_);
  }
  void TearDown() override {
    // The windows go first, while their display is still installed; the wait below keeps Qt's
    // events running until the display has dropped them.
    windows_.clear();
    EXPECT_TRUE(QTest::qWaitFor([this] { return display_->Windows().empty(); }, 5000));
    rt::SetDisplay(nullptr);
    display_.reset();
  }

  // The reference stays good until windows_ is cleared; later calls don't move the window, as the
  // vector holds pointers. A window not shown within five seconds fails the test but is still
  // returned.
  LiveWindow& Open(rt::WindowLayout layout, rt::FieldNo list = 0, std::vector<rt::ListRow> rows = {},
                   std::vector<rt::KeyCode> alerts = {}) {
    windows_.push_back(std::make_unique<LiveWindow>(std::move(layout), list, std::move(rows), std::move(alerts)));
    LiveWindow& window = *windows_.back();
    EXPECT_TRUE(QTest::qWaitFor([&] { return display_->ShownVersion(window.Id()) != 0; }, 5000));
    return window;
  }

  // Null when the control's widget is not a `Widget`, so a wrong type shows up as a missing
  // control.
  template <class Widget = QWidget>
  Widget* ControlOf(const LiveWindow& window, rt::FieldNo field) {
    return dynamic_cast<Widget*>(display_->ControlWidget(window.Id(), field));
  }

  // Highlights `row` of the list `list` from the window's thread; true once the list shows it.
  bool Highlight(LiveWindow& window, rt::FieldNo list, long row) {
    // Captured by value: Do doesn't wait for the job, which may run after this call has returned.
    window.Do([list, row](rt::Window& w, auto&) { w.SetSelectedRow(list, row); });
    auto* view = ControlOf<ListView>(window, list);
    return view != nullptr && QTest::qWaitFor([&] { return view->SelectedRow() == row; }, 5000);
  }

  std::shared_ptr<QtDisplay> display_;
  std::vector<std::unique_ptr<LiveWindow>> windows_;
};

}  // namespace qtdisplay::testing
