/*
 * Prepares the help text for a procedure and shows it in a window on the calling thread.
 * MakeHelpContent settles the texts, including the line for missing help, so the layout only
 * places them.
 */
#include "help_window.h"

#include "runtime/text.h"
#include "runtime/window.h"

namespace security_service {

namespace {

enum Field : rt::FieldNo { HelpText = 1, OriginText = 2, CloseButton = 3 };

rt::WindowLayout HelpLayout(const HelpContent& content) {
  rt::WindowLayout layout;
  layout.name = "Wox71Ayuda";
  layout.caption = "Ayuda - " + content.procedure;
  layout.at = {rt::DefaultSize, rt::DefaultSize, 260, 130};
  layout.controls = {
      {.no = HelpText, .name = "?Ayuda", .kind = rt::ControlKind::Text, .at = {8, 8, 244, 80}, .text = content.text},
      {.no = OriginText, .name = "?Origen", .kind = rt::ControlKind::Text, .at = {8, 94, 244, 10}, .text = content.origin},
      {.no = CloseButton, .name = "?Cerrar", .kind = rt::ControlKind::Button, .at = {200, 110, 52, 14}, .text = "Cerrar"},
  };
  return layout;
}

}  // namespace

// A null help and an empty one are treated alike: both give the "No hay ayuda" line.
HelpContent MakeHelpContent(const std::string* help, std::string_view application, std::string_view module,
                            std::string_view procedure) {
  HelpContent content;
  content.procedure = rt::Clip(procedure);
  // Uses the clipped name stored just above, so that assignment must come first.
  content.text = help != nullptr && !help->empty() ? *help : "No hay ayuda definida para " + content.procedure + ".";
  content.origin = "Modulo: " + std::string(rt::Clip(module)) + "   Aplicacion: " + std::string(rt::Clip(application));
  return content;
}

void RunHelpWindow(const HelpContent& content) {
  rt::Window window(HelpLayout(content));
  // Blocks until the window closes; CloseButton is the field whose press closes it.
  rt::RunUntilClosed(window, CloseButton);
}

}  // namespace security_service
