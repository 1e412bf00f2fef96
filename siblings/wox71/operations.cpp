// The service's exported procedures. Each one asks the store for the policy as the file now
// stands, so a changed file is obeyed at once; windows run without holding the store.
#include "definition_window.h"
#include "help_window.h"
#include "policy_store.h"
#include "suite/data.h"
#include "suite/lifecycle.h"
#include "suite/security.h"

void WOX71::INIT(ErrorClass* errors, INIClass* settings) { wox71::Store().Start(errors, settings); }

void WOX71::KILL() { wox71::Store().Stop(); }

std::uint8_t WOX71::O_VERIFI(std::string user, std::string application, std::string procedure) {
  const auto view = wox71::Store().Current();
  return view.policy && view.policy->Allows(user, application, procedure) ? 1 : 0;
}

std::string WOX71::LEERSPR(std::string /*application*/, std::string procedure) {
  // A procedure's rules hold for every application that runs it.
  const auto view = wox71::Store().Current();
  return view.policy ? view.policy->ProcedureControls(procedure) : std::string();
}

std::string WOX71::LEERSCC(std::string /*application*/, std::string procedure, std::string control, std::string group,
                           std::optional<std::uint8_t> /*option*/) {
  const auto view = wox71::Store().Current();
  return view.policy ? view.policy->ControlRule(procedure, control, group) : std::string();
}

void WOX71::O_TRAERTF(std::string name, std::string application, std::string module, std::string procedure) {
  const auto view = wox71::Store().Current();
  if (!view.running) return;
  const std::optional<std::string> help = view.policy ? view.policy->Help(name) : std::nullopt;
  wox71::RunHelpWindow(wox71::MakeHelpContent(help ? &*help : nullptr, application, module, procedure));
}

void WOX71::WOX045(rt::Queue<ControlNameRecord>& controls, rt::Queue<FieldNameRecord>& fields) {
  const auto view = wox71::Store().Current();
  if (!view.running) return;
  const std::string application(WOX::APLICACION.Get().Clipped());
  const std::string procedure(WOX::PROCESO.Get().Clipped());
  const std::string group(WOX::GRUPO.Get().Clipped());

  wox71::DefinitionContent content;
  content.procedure = procedure;
  if (!view.policy) {
    content.status = "La politica de seguridad no es valida: no rige ninguna regla.";
  } else {
    content.status = "Grupo " + group + ": reglas de controles " +
                     (view.policy->ProcedureControls(procedure) == "1" ? "activas." : "inactivas.");
  }
  // At() reads without moving the caller's record buffer or pointer.
  for (long row = 1; row <= controls.Records(); ++row) {
    const std::string_view control = controls.At(row).NOMBRECONTROL.Clipped();
    const std::string rule = view.policy ? view.policy->ControlRule(procedure, control, group) : std::string();
    content.controls.Buffer().text = wox71::DescribeControl(control, rule);
    content.controls.Add();
  }
  for (long row = 1; row <= fields.Records(); ++row) {
    const FieldNameRecord& field = fields.At(row);
    content.fields.Buffer().text = wox71::DescribeField(field.NOMBRECAMPO.Clipped(), field.ARCHIVO.Clipped());
    content.fields.Add();
  }
  wox71::RunDefinitionWindow(content);
}
