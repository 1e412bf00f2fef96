/*
 * Builds and runs the window that lists a procedure's guarded controls and, when there are some,
 * its fields. The Describe functions turn names and rules into row texts, which the caller puts in
 * the content's queues before the window runs. Layout and list binding both depend on whether the
 * fields queue has records, so that queue must be filled first.
 */
#include "definition_window.h"

#include "policy.h"
#include "runtime/text.h"
#include "runtime/window.h"

namespace security_service {

namespace {

enum Field : rt::FieldNo { StatusText = 1, ControlsList = 2, FieldsPrompt = 3, FieldsList = 4, CloseButton = 5 };

rt::WindowLayout DefinitionLayout(const DefinitionContent& content) {
  const bool withFields = content.fields.Records() > 0;
  // The bottom of the last list decides the rest. With fields the list ends at 144 + 46 = 190, the
  // button sits at 196 and the window is 216 high; without them these are 130, 136 and 156.
  const int listsEnd = withFields ? 190 : 130;
  rt::WindowLayout layout;
  layout.name = "Wox71Seguridad";
  layout.caption = "Seguridad - " + content.procedure;
  layout.at = {rt::DefaultSize, rt::DefaultSize, 300, listsEnd + 26};
  layout.controls.push_back(
      {.no = StatusText, .name = "?Estado", .kind = rt::ControlKind::Text, .at = {8, 6, 284, 10}, .text = content.status});
  layout.controls.push_back({.no = ControlsList, .name = "?Controles", .kind = rt::ControlKind::List, .at = {8, 20, 284, 106}});
  if (withFields) {
    layout.controls.push_back({.no = FieldsPrompt, .name = "?CamposTitulo", .kind = rt::ControlKind::Prompt,
                               .at = {8, 132, 284, 10}, .text = "Campos"});
    layout.controls.push_back({.no = FieldsList, .name = "?Campos", .kind = rt::ControlKind::List, .at = {8, 144, 284, 46}});
  }
  layout.controls.push_back({.no = CloseButton, .name = "?Cerrar", .kind = rt::ControlKind::Button,
                             .at = {240, listsEnd + 6, 52, 14}, .text = "Cerrar"});
  return layout;
}

rt::ListRow Row(const DefinitionRow& row) { return rt::ListRow{.text = row.text}; }

}  // namespace

std::string DescribeControl(std::string_view control, std::string_view caption, std::string_view rule) {
  const std::string name(rt::Clip(control));
  const std::string_view shown = rt::Clip(caption);
  std::string text = (shown.empty() ? name : std::string(shown) + " [" + name + "]") + ": " + std::string(RuleMeaning(rule));
  // The written rule follows its meaning in parentheses, and a blank one adds none.
  const std::string_view written = rt::Clip(rule);
  if (!written.empty()) text += " (" + std::string(written) + ")";
  return text;
}

std::string DescribeField(std::string_view field, std::string_view file) {
  std::string text(rt::Clip(field));
  if (!rt::Clip(file).empty()) text += " (" + std::string(rt::Clip(file)) + ")";
  return text;
}

void RunDefinitionWindow(const DefinitionContent& content) {
  rt::Window window(DefinitionLayout(content));
  window.BindList(ControlsList, content.controls, Row);
  // Same condition as in the layout: without records there is no FieldsList control to bind.
  if (content.fields.Records() > 0) window.BindList(FieldsList, content.fields, Row);
  rt::RunUntilClosed(window, CloseButton);
}

}  // namespace security_service
