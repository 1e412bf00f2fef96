// What a screen reader finds in a window: each control's role and name, and a tree list as a tree
// whose rows carry their levels and states, before and after a node opens.
#include <QAccessible>
#include <QTabBar>
#include <QTabWidget>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "accessible.h"
#include "display_fixture.h"
#include "list_view.h"

namespace qtdisplay::testing {
namespace {

constexpr rt::FieldNo Arrow = 9;

// The test window with a column header on the tree, a message on the flat list, an icon-only
// button named by its tip, and a tip or a message beside each text, so that which one names a
// control shows.
rt::WindowLayout NamedLayout() {
  rt::WindowLayout layout = TestLayout();
  for (auto& control : layout.controls) {
    switch (control.no) {
      case Expand: control.tip = "Abre todas las ramas"; break;
      case Tree:
        control.format = "88L(2)*ITQ'Nombre del Procedimiento'";
        control.message = "Elija un procedimiento";
        break;
      case Find: control.message = "Escriba lo que busca"; break;
      case Tab: control.tip = "Opciones de busqueda"; break;
      case Flat: control.message = "Resultado de la busqueda"; break;
      default: break;
    }
  }
  layout.controls.push_back({.no = Arrow, .name = "?Button4", .kind = rt::ControlKind::Button,
                             .at = {169, 30, 42, 14}, .icon = "subir1.ico", .tip = "Ocultar el menu",
                             .parent = Tab});
  return layout;
}

QAccessibleInterface* Of(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

TEST_F(DisplayTest, EveryControlHasARoleAndAName) {
  LiveWindow& window = Open(NamedLayout(), Tree, TreeRows());
  QWidget* top = display_->WindowWidget(window.Id());
  ASSERT_NE(Of(top), nullptr);
  EXPECT_EQ(Of(top)->role(), QAccessible::Window);  // a frame, named by its caption
  EXPECT_EQ(Of(top)->text(QAccessible::Name), QStringLiteral("Ventana de prueba"));

  const struct {
    rt::FieldNo field;
    QAccessible::Role role;
    const char* name;
  } cases[] = {
      {Expand, QAccessible::Button, "Expandir Todo"},                 // the text, without its "&"
      {Tree, QAccessible::Tree, "Nombre del Procedimiento"},          // a list's: its column's
      {Exact, QAccessible::CheckBox, "Buscar Exactamente"},           // the tip before the message
      {Find, QAccessible::EditableText, "Buscar"},                    // an entry's value is no name
      {Flat, QAccessible::List, "Resultado de la busqueda"},          // the message at last
      {Close, QAccessible::Button, "Cerrar"},
      {Arrow, QAccessible::Button, "Ocultar el menu"},
  };
  // A text given to the entry does not name it either.
  const auto shown = display_->ShownVersion(window.Id());
  window.Do([](rt::Window& w, auto&) { w.SetText(Find, "accion"); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return display_->ShownVersion(window.Id()) > shown; }, 5000))
      << "la ventana no se vuelve a mostrar";
  for (const auto& c : cases) {
    QAccessibleInterface* control = Of(ControlOf(window, c.field));
    ASSERT_NE(control, nullptr) << c.name;
    EXPECT_EQ(control->role(), c.role) << c.name;
    EXPECT_EQ(control->text(QAccessible::Name).toStdString(), c.name);
  }
  EXPECT_EQ(ControlOf<QTabWidget>(window, Sheet)->tabBar()->accessibleTabName(0),
            QStringLiteral("Opciones de busqueda"));
}

// One row as a screen reader meets it, walking the tree from the list down.
struct Heard {
  std::string text;
  int level;
  std::string states;  // "nodo abierto", "nodo cerrado" or "hoja"; then "resaltada" and "con foco"
  friend bool operator==(const Heard&, const Heard&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Heard& heard) {
    return out << '{' << heard.text << ", " << heard.level << ", " << heard.states << '}';
  }
};

void Walk(QAccessibleInterface* node, int level, std::vector<Heard>& heard) {
  for (int i = 0; i < node->childCount(); ++i) {
    QAccessibleInterface* row = node->child(i);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::TreeItem);
    EXPECT_EQ(row->parent(), node);
    EXPECT_EQ(node->indexOfChild(row), i);
    const QAccessible::State state = row->state();
    std::string states = !state.expandable ? "hoja"
                         : state.expanded && !state.collapsed ? "nodo abierto"
                         : state.collapsed && !state.expanded ? "nodo cerrado"
                                                              : "nodo abierto y cerrado";
    if (state.selected) states += " resaltada";
    if (state.focused) states += " con foco";
    heard.push_back({row->text(QAccessible::Name).toStdString(), level, states});
    Walk(row, level + 1, heard);
  }
}

std::vector<Heard> HeardTree(ListView* list) {
  std::vector<Heard> heard;
  Walk(Of(list), 1, heard);
  return heard;
}

TEST_F(DisplayTest, ATreeListIsATreeOfRowsWithLevelsAndStates) {
  const std::vector<rt::ListRow> rows = {
      {.text = "Raiz", .level = 1},   {.text = "Rama", .level = -2}, {.text = "Hoja honda", .level = 3},
      {.text = "Hijo dos", .level = 2}, {.text = "Otra", .level = -1}, {.text = "Oculta", .level = 2},
      {.text = "Ultima", .level = 1},
  };
  LiveWindow& window = Open(NamedLayout(), Tree, rows);
  auto* tree = ControlOf<ListView>(window, Tree);
  ASSERT_TRUE(Highlight(window, Tree, 2));
  QWidget* top = display_->WindowWidget(window.Id());
  top->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(top));

  // The highlighted row is focused only while the list has the focus.
  QWidget* close = ControlOf(window, Close);
  close->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return close->hasFocus(); }, 5000)) << "el foco no llega a Cerrar";
  std::vector<Heard> elsewhere = {
      {"Raiz", 1, "nodo abierto"},
      {"Rama", 2, "nodo cerrado resaltada"},
      {"Hijo dos", 2, "hoja"},
      {"Otra", 1, "nodo cerrado"},
      {"Ultima", 1, "hoja"},
  };
  EXPECT_EQ(HeardTree(tree), elsewhere);
  EXPECT_EQ(Of(tree)->focusChild(), nullptr);

  tree->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->hasFocus(); }, 5000)) << "el foco no llega a la lista";
  const std::vector<Heard> closed = {
      {"Raiz", 1, "nodo abierto"},
      {"Rama", 2, "nodo cerrado resaltada con foco"},
      {"Hijo dos", 2, "hoja"},
      {"Otra", 1, "nodo cerrado"},
      {"Ultima", 1, "hoja"},
  };
  EXPECT_EQ(HeardTree(tree), closed);
  EXPECT_EQ(Of(tree)->focusChild()->text(QAccessible::Name), QStringLiteral("Rama"));

  // Right opens the highlighted node through the window; its child is heard one level deeper.
  QTest::keyClick(tree, Qt::Key_Right);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->Model().Items().size() == 6; }, 5000)) << "la rama no se abre";
  const std::vector<Heard> open = {
      {"Raiz", 1, "nodo abierto"},
      {"Rama", 2, "nodo abierto resaltada con foco"},
      {"Hoja honda", 3, "hoja"},
      {"Hijo dos", 2, "hoja"},
      {"Otra", 1, "nodo cerrado"},
      {"Ultima", 1, "hoja"},
  };
  EXPECT_EQ(HeardTree(tree), open);

  // The focused row follows the highlight, wherever the window puts it.
  ASSERT_TRUE(Highlight(window, Tree, 7));
  std::vector<Heard> moved = open;
  moved[1].states = "nodo abierto";
  moved[5].states = "hoja resaltada con foco";
  EXPECT_EQ(HeardTree(tree), moved);
  EXPECT_EQ(Of(tree)->focusChild()->text(QAccessible::Name), QStringLiteral("Ultima"));
}

// One event as it leaves for the screen reader: kind, and the name of its object.
struct Told {
  std::string kind;
  std::string name;
  friend bool operator==(const Told&, const Told&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Told& told) {
    return out << '{' << told.kind << ", " << told.name << '}';
  }
};

std::string KindOf(const QAccessibleEvent& event) {
  switch (event.type()) {
    case QAccessible::Focus: return "foco";
    case QAccessible::ObjectCreated: return "hijo nuevo";
    case QAccessible::ObjectDestroyed: return "hijo ido";
    case QAccessible::StateChanged: {
      const auto changed = static_cast<const QAccessibleStateChangeEvent&>(event).changedStates();
      if (!changed.expanded && !changed.collapsed) return "estado";
      QAccessibleInterface* iface = const_cast<QAccessibleEvent&>(event).accessibleInterface();
      return iface != nullptr && iface->state().expanded ? "abierto" : "cerrado";
    }
    default: return "otro";
  }
}

class Listening : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    SetAccessibilityListener([this](const QAccessibleEvent& event) {
      QAccessibleInterface* iface = const_cast<QAccessibleEvent&>(event).accessibleInterface();
      told_.push_back({KindOf(event), iface != nullptr ? iface->text(QAccessible::Name).toStdString() : "?"});
    });
  }
  void TearDown() override {
    SetAccessibilityListener({});
    DisplayTest::TearDown();
  }
  // What was told since the last call.
  std::vector<Told> Heard() { return std::exchange(told_, {}); }

  std::vector<Told> told_;
};

// A row says its level and its place among its siblings; the list's focus is its highlighted
// row's; opening and closing a node is told as the node's new state, with its children coming and
// going, and the focus stays on the row; a node that closes over the highlighted row takes it.
TEST_F(Listening, TheFocusedRowAndEveryChangeOfANodeAreTold) {
  const std::vector<rt::ListRow> rows = {
      {.text = "Raiz", .level = 1},     {.text = "Rama", .level = -2}, {.text = "Hoja honda", .level = 3},
      {.text = "Hijo dos", .level = 2}, {.text = "Otra", .level = 1},  {.text = "Ultima", .level = 1},
  };
  LiveWindow& window = Open(NamedLayout(), Tree, rows);
  auto* tree = ControlOf<ListView>(window, Tree);
  QWidget* top = display_->WindowWidget(window.Id());
  top->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(top));
  const struct {
    long row;
    const char* place;
  } places[] = {{1, "nivel 1, 1 de 3"}, {2, "nivel 2, 1 de 2"}, {3, "nivel 3, 1 de 1"},
                {4, "nivel 2, 2 de 2"}, {5, "nivel 1, 2 de 3"}, {6, "nivel 1, 3 de 3"}};
  for (const auto& p : places) {
    EXPECT_EQ(tree->RowInterface(p.row)->text(QAccessible::Description).toStdString(), p.place) << p.row;
  }
  ASSERT_TRUE(Highlight(window, Tree, 2));
  Heard();

  // The list takes the focus: Qt names the list, the screen reader hears the row.
  tree->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->hasFocus(); }, 5000)) << "el foco no llega a la lista";
  const QAccessible::UpdateHandler route = QAccessible::installUpdateHandler(nullptr);
  QAccessible::installUpdateHandler(route);
  ASSERT_NE(route, nullptr);
  QAccessibleEvent listFocus(tree, QAccessible::Focus);
  route(&listFocus);
  EXPECT_EQ(Heard(), (std::vector<Told>{{"foco", "Rama"}}));

  QTest::keyClick(tree, Qt::Key_Right);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->Model().Items().size() == 6; }, 5000)) << "la rama no se abre";
  EXPECT_EQ(Heard(), (std::vector<Told>{{"abierto", "Rama"}, {"hijo nuevo", "Hoja honda"}}));
  QTest::keyClick(tree, Qt::Key_Left);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->Model().Items().size() == 5; }, 5000)) << "la rama no se cierra";
  EXPECT_EQ(Heard(), (std::vector<Told>{{"cerrado", "Rama"}, {"hijo ido", "Hoja honda"}}));
  QTest::keyClick(tree, Qt::Key_Down);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->SelectedRow() == 4; }, 5000)) << "Down no llega a \"Hijo dos\"";
  EXPECT_EQ(Heard(), (std::vector<Told>{{"foco", "Hijo dos"}}));

  // "Raiz" closes over the highlighted "Hijo dos": the highlight and the focus go to "Raiz".
  window.Do([](rt::Window&, std::vector<rt::ListRow>& shown) { shown[0].level = -1; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->SelectedRow() == 1; }, 5000)) << "la rama cerrada no toma el resaltado";
  EXPECT_EQ(Heard(), (std::vector<Told>{{"cerrado", "Raiz"}, {"hijo ido", "Rama"}, {"hijo ido", "Hijo dos"},
                                        {"foco", "Raiz"}}));

  // A row inside closed branches is highlighted (a find): the branches open, each told, outermost
  // first, and the focus comes once the row shows.
  ASSERT_TRUE(Highlight(window, Tree, 3));
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->Model().ModelRowOf(3) >= 0; }, 5000)) << "las ramas no se abren";
  EXPECT_EQ(Heard(), (std::vector<Told>{{"abierto", "Raiz"},
                                        {"hijo nuevo", "Rama"},
                                        {"hijo nuevo", "Hijo dos"},
                                        {"abierto", "Rama"},
                                        {"hijo nuevo", "Hoja honda"},
                                        {"foco", "Hoja honda"}}));
}

}  // namespace
}  // namespace qtdisplay::testing
