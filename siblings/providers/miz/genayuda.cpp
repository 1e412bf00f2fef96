// MIZ::GENAYUDA: runs on the menu's thread, so it reports everything in message boxes and never
// throws at the menu.
#include <string>

#include "classlib/error_class.h"
#include "help_index_place.h"
#include "help_index_text.h"
#include "miz_managers.h"
#include "replace_file.h"
#include "runtime/message.h"
#include "suite/providers.h"

namespace {

void Tell(const std::string& text, const std::string& caption, rt::Icon icon) {
  try {
    rt::Message(text, caption, icon, rt::Button::Ok);
  } catch (const rt::NoAnswer&) {
    // Nobody can answer (no display): the index was written or reported all the same.
  }
}

}  // namespace

void MIZ::GENAYUDA(std::string procedure, std::string title, rt::Queue<MenuEntry>& menu) {
  const miz::HelpIndexPlace place = miz::FindHelpIndexPlace(miz::managers.Settings());
  std::string problem = place.problem;
  if (problem.empty()) problem = miz::ReplaceFile(place.path, miz::HelpIndexText(procedure, title, menu));
  if (problem.empty()) {
    Tell("Indice de ayuda generado en " + place.path.string(), title, rt::Icon::Information);
    return;
  }
  const std::string text = "No se pudo generar el indice de ayuda: " + problem;
  if (ErrorClass* errors = miz::managers.Errors()) errors->Report(text);
  Tell(text, title, rt::Icon::Hand);
}
