// The window "Tulva001": ten controls in dialog units, and the variables they are bound to.
#include <string>
#include <utility>

#include "runtime/layout.h"
#include "treeapp/tree_app.h"
#include "treeapp/window_layout.h"

namespace TULVA::treeapp {
namespace {

// Describes the menu window as data and ties its controls to the application object's variables.
// PrepareWindow creates the window from TreeLayout, then binds both lists to the one MenuQueue,
// each through its own row converter. TreeRow carries level, colours and named values for the
// tree, while FlatRow carries the text alone. Since both lists show the same queue, a row number
// means the same entry in either of them.
constexpr rt::Colour White = rt::Rgb(255, 255, 255);

}  // namespace

rt::WindowLayout TreeLayout() {
  using rt::ControlKind;
  rt::WindowLayout layout;
  layout.name = "Tulva001";
  layout.caption = "Sistema de Evaluacion";
  // The default values leave the position to the runtime; only the size, 222 by 362 dialog units,
  // is fixed here.
  layout.at = {rt::DefaultSize, rt::DefaultSize, 222, 362};
  layout.font = {.face = "MS Sans Serif", .points = 8, .weight = rt::FontWeightNormal};
  layout.colour = rt::Rgb(175, 200, 226);
  // Nesting goes by the parent field: Tab1 hangs on Sheet1, and the search controls and small
  // buttons hang on Tab1. Each parent stands before the controls that name it.
  layout.controls = {
      {.no = Field::Button1, .name = "?Button1", .kind = ControlKind::Button, .at = {3, 46, 216, 14},
       .text = "Definidos por Usuario"},
      {.no = Field::List1, .name = "?List1", .kind = ControlKind::List, .at = {4, 61, 215, 300},
       .font = rt::Font{.face = "Arial", .points = 8, .weight = rt::FontWeightBold}, .background = White,
       .cursor = "mano.cur", .format = "88L(2)*ITQ'Nombre del Procedimiento'", .tree = true},
      {.no = Field::Sheet1, .name = "?Sheet1", .kind = ControlKind::Sheet, .at = {3, 1, 216, 44}},
      {.no = Field::Tab1, .name = "?Tab1", .kind = ControlKind::Tab, .parent = Field::Sheet1},
      {.no = Field::LOC_EXACT, .name = "?LOC:EXACT", .kind = ControlKind::Check,
       .at = {199, 18, rt::DefaultSize, rt::DefaultSize}, .tip = "Buscar Exactamente", .message = "Exactamente",
       .parent = Field::Tab1},
      {.no = Field::loc_find, .name = "?loc:find", .kind = ControlKind::Entry, .at = {7, 18, 14, 10},
       .picture = "@s255", .tip = "Buscar", .message = "Buscar", .parent = Field::Tab1},
      {.no = Field::List2, .name = "?List2", .kind = ControlKind::List, .at = {24, 18, 173, 10}, .background = White,
       .format = "400L(2)|M@s100@", .tip = "Resultado de la busqueda", .parent = Field::Tab1},
      {.no = Field::Button7, .name = "?Button7", .kind = ControlKind::Button, .at = {87, 30, 77, 14},
       .text = "&Expandir Todo", .icon = "expandir.ico", .parent = Field::Tab1},
      {.no = Field::Button4, .name = "?Button4", .kind = ControlKind::Button, .at = {169, 30, 42, 14},
       .icon = "subir1.ico", .tip = "Ocultar el menu", .parent = Field::Tab1},
      {.no = Field::Button8, .name = "?Button8", .kind = ControlKind::Button, .at = {13, 30, 73, 14},
       .text = "Contraer Todo", .icon = "contraer.ico", .parent = Field::Tab1},
  };
  return layout;
}

// The level passes with its sign, because a negative level marks a collapsed branch. Clipped drops
// the trailing blanks of the fixed-length fields.
rt::ListRow TreeRow(const MenuEntry& entry) {
  return {.text = std::string(entry.TEXTO.Clipped()),
          .normalFg = entry.NORMALFG,
          .normalBg = entry.NORMALBG,
          .selectedFg = entry.SELECTEDFG,
          .selectedBg = entry.SELECTEDBG,
          .icon = entry.ICONO,
          .level = entry.LEVEL,
          .record = {{"ORDEN", std::string(entry.ORDEN.Clipped())},
                     {"PROCEDIMIENTO", std::string(entry.PROCEDIMIENTO.Clipped())},
                     {"MODULO", std::string(entry.MODULO.Clipped())}}};
}

rt::ListRow FlatRow(const MenuEntry& entry) { return {.text = std::string(entry.TEXTO.Clipped())}; }

// Has to run before the window object uses the window. The window is emplaced first, as the
// bindings are made on the reference it returns.
void TreeApp::PrepareWindow() {
  rt::Window& window = TreeWindowHandle.emplace(TreeLayout());
  window.BindList(Field::List1, MenuQueue, TreeRow);
  window.BindList(Field::List2, MenuQueue, FlatRow);
  window.BindCheck(Field::LOC_EXACT, LOC.EXACT);
  window.BindText(Field::loc_find, LOC.FIND);
}

// Does nothing before PrepareWindow or once the window is closed. The handle is tested first
// because IsOpen is reached through it.
void TreeApp::Redraw() {
  if (TreeWindowHandle && TreeWindowHandle->IsOpen()) TreeWindowHandle->Display();
}

}  // namespace TULVA::treeapp
