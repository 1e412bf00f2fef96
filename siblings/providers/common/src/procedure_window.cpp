/*
 * Builds and runs one window per started procedure. RunProcedureWindow passes the calling thread's
 * caption to ProcedureWindowLayout, which stacks the text lines and the button from top to bottom,
 * then hands the layout to a window and handles events until it closes. The vertical position y
 * runs through the whole layout, so the order of the calls sets both the placing and the field
 * numbers.
 */
#include "providers/procedure_window.h"

#include <string>
#include <utility>

#include "providers/procedure_descriptions.h"
#include "runtime/events.h"
#include "runtime/window.h"

namespace providers {
namespace {

constexpr int Margin = 8;
constexpr int Width = 240;
constexpr int LineHeight = 10;
constexpr int LineGap = 2;
constexpr int ButtonWidth = 50;
constexpr int ButtonHeight = 14;
constexpr rt::FieldNo FirstField = 1;
constexpr const char* CloseButtonName = "?Cerrar";

// Numbers the field from the controls already present, so it must be counted before the push: the
// first line gets 1, the next 2. Leaves y at the top of the next line.
void AddLine(rt::WindowLayout& layout, std::string name, std::string text, int& y) {
  rt::ControlLayout line;
  line.no = FirstField + static_cast<rt::FieldNo>(layout.controls.size());
  line.name = std::move(name);
  line.kind = rt::ControlKind::Text;
  line.at = {Margin, y, Width - 2 * Margin, LineHeight};
  line.text = std::move(text);
  layout.controls.push_back(std::move(line));
  y += LineHeight + LineGap;
}

}  // namespace

std::vector<std::string> ParameterLines(const rt::ProcedureParams& params) {
  std::vector<std::string> lines;
  int number = 0;
  for (const auto* param : {&params.first, &params.second}) {
    // Stops at the first parameter not given, so a second one without a first is not listed.
    if (!*param) break;
    lines.push_back("Parametro " + std::to_string(++number) + ": \"" + **param + "\"");
  }
  if (lines.empty()) lines.emplace_back("Sin parametros");
  return lines;
}

rt::WindowLayout ProcedureWindowLayout(std::string_view exportedName, const rt::ProcedureParams& params,
                                       std::string_view caption) {
  rt::WindowLayout layout;
  layout.name = "VentanaProcedimiento";
  layout.caption = rt::ProcedureTitle(caption, exportedName);

  int y = Margin;
  AddLine(layout, "?Descripcion", std::string(ProcedureDescription(exportedName)), y);
  y += LineGap;
  int number = 0;
  for (auto& line : ParameterLines(params)) {
    AddLine(layout, "?Parametro" + std::to_string(++number), std::move(line), y);
  }

  rt::ControlLayout close;
  close.no = FirstField + static_cast<rt::FieldNo>(layout.controls.size());
  close.name = CloseButtonName;
  close.kind = rt::ControlKind::Button;
  close.at = {Width - Margin - ButtonWidth, y + LineGap, ButtonWidth, ButtonHeight};
  close.text = "Cerrar";
  layout.controls.push_back(std::move(close));

  // The height follows the last y: without parameters the lines end at y = 34, so the button sits
  // at 36 and the window is 34 + 2 + 14 + 8 = 58 high.
  layout.at = {rt::DefaultSize, rt::DefaultSize, Width, y + LineGap + ButtonHeight + Margin};
  return layout;
}

void RunProcedureWindow(std::string_view exportedName, const rt::ProcedureParams& params) {
  rt::Window window(ProcedureWindowLayout(exportedName, params, rt::ThisThreadCaption()));
  rt::RunUntilClosed(window, window.FieldByName(CloseButtonName));
}

}  // namespace providers
