// The service's exported procedures. Each one asks the store for the policy as the file now
// stands, so a changed file is obeyed at once; windows run without holding the store. After each
// question the trace, when a host set one, hears what was asked, the answer and why.
#include <memory>
#include <mutex>
#include <utility>

#include "definition_window.h"
#include "help_window.h"
#include "policy_store.h"
#include "runtime/window.h"
#include "suite/data.h"
#include "suite/lifecycle.h"
#include "suite/security.h"
#include "suite/security_trace.h"

namespace {

// Guards the pointer alone; the sink itself runs after the lock is released.
std::mutex traceMutex;
// Null while no trace is set.
std::shared_ptr<const WOX71::TraceSink> traceSink;

// Copies the pointer under the lock. The copy keeps the sink alive while it runs, even if SetTrace
// replaces it meanwhile, and a sink that itself calls SetTrace finds the mutex free.
std::shared_ptr<const WOX71::TraceSink> CurrentSink() {
  std::lock_guard lock(traceMutex);
  return traceSink;
}

// Why there is no answer at all: the service is stopped, or its policy cannot be used.
std::string Unusable(const security_service::PolicyStore::View& view) {
  if (!view.running) return "servicio detenido: se niega todo";
  return "politica invalida: " + view.fault;
}

// Takes its strings by value because they are moved into the entry. Callers settle their answer
// first, so nothing in here can alter it.
[[gnu::noinline]] void Trace(std::string operation, std::vector<std::string> arguments, std::string answer, std::string reason) {
  const auto sink = CurrentSink();
  if (!sink || !*sink) return;
  const WOX71::TraceEntry entry{std::move(operation), std::move(arguments), std::move(answer), std::move(reason)};
  // A failing trace must not change what the service answers.
  try {
    (*sink)(entry);
  } catch (...) {
  }
}

[[gnu::noinline]] std::uint8_t Verify(const std::string& user, const std::string& application, const std::string& procedure) {
  const auto view = security_service::Store().Current();
  security_service::Decision decision{false, view.policy ? std::string() : Unusable(view)};
  if (view.policy) decision = view.policy->Verify(user, application, procedure);
  Trace("O_VERIFI", {user, application, procedure}, decision.allowed ? "1" : "0", decision.reason);
  return decision.allowed ? 1 : 0;
}

[[gnu::noinline]] std::string ReadControls(const std::string& application, const std::string& procedure) {
  // A procedure's rules hold for every application that runs it.
  const auto view = security_service::Store().Current();
  const security_service::Answer answer = view.policy ? view.policy->Controls(procedure) : security_service::Answer{"", Unusable(view)};
  Trace("LEERSPR", {application, procedure}, answer.value, answer.reason);
  return answer.value;
}

[[gnu::noinline]] std::string ReadRule(const std::string& application, const std::string& procedure,
                                       const std::string& control, const std::string& group) {
  const auto view = security_service::Store().Current();
  const security_service::Answer answer = view.policy ? view.policy->Rule(procedure, control, group) : security_service::Answer{"", Unusable(view)};
  Trace("LEERSCC", {application, procedure, control, group}, answer.value, answer.reason);
  return answer.value;
}

[[gnu::noinline]] void ShowHelp(const std::string& name, const std::string& application, const std::string& module,
                                const std::string& procedure) {
  const auto view = security_service::Store().Current();
  std::vector<std::string> arguments{name, application, module, procedure};
  if (!view.running) return Trace("O_TRAERTF", std::move(arguments), "", Unusable(view));
  const std::optional<security_service::Answer> help = view.policy ? view.policy->HelpOf(name) : std::nullopt;
  const std::string reason = !view.policy ? Unusable(view)
                             : help       ? help->reason
                                          : "sin ayuda en [Ayuda] para " + name;
  // Traced before its window runs: the question belongs to the moment it is asked, not to the
  // window's close.
  Trace("O_TRAERTF", std::move(arguments), "", reason);
  security_service::RunHelpWindow(security_service::MakeHelpContent(help ? &help->value : nullptr, application, module, procedure));
}

[[gnu::noinline]] void ShowDefinition(rt::Queue<ControlNameRecord>& controls, rt::Queue<FieldNameRecord>& fields) {
  const auto view = security_service::Store().Current();
  std::vector<std::string> arguments;
  // At() reads without moving the caller's record buffer or pointer.
  for (long row = 1; row <= controls.Records(); ++row) arguments.emplace_back(controls.At(row).NOMBRECONTROL.Clipped());
  for (long row = 1; row <= fields.Records(); ++row) {
    const FieldNameRecord& field = fields.At(row);
    arguments.push_back(security_service::DescribeField(field.NOMBRECAMPO.Clipped(), field.ARCHIVO.Clipped()));
  }
  if (!view.running) return Trace("WOX045", std::move(arguments), "", Unusable(view));
  const std::string procedure(WOX::PROCESO.Get().Clipped());
  const std::string group(WOX::GRUPO.Get().Clipped());

  security_service::DefinitionContent content;
  content.procedure = procedure;
  std::string reason;
  if (!view.policy) {
    content.status = "La politica de seguridad no es valida: no rige ninguna regla.";
    reason = Unusable(view);
  } else {
    const security_service::Answer switched = view.policy->Controls(procedure);
    content.status = "Grupo " + group + ": reglas de controles " + (switched.value == "1" ? "activas." : "inactivas.");
    reason = switched.reason;
  }
  // Called on the thread of the window it defines, which is that thread's active one: its controls
  // are named as a person reads them there.
  const rt::Window* asking = rt::ActiveWindow();
  for (long row = 1; row <= controls.Records(); ++row) {
    const std::string_view control = controls.At(row).NOMBRECONTROL.Clipped();
    const std::string rule = view.policy ? view.policy->ControlRule(procedure, control, group) : std::string();
    const rt::FieldNo field = asking != nullptr ? asking->FieldByName(control) : 0;
    const std::string caption = field != 0 ? asking->SpokenName(field) : std::string();
    content.controls.Buffer().text = security_service::DescribeControl(control, caption, rule);
    content.controls.Add();
  }
  for (long row = 1; row <= fields.Records(); ++row) {
    const FieldNameRecord& field = fields.At(row);
    content.fields.Buffer().text = security_service::DescribeField(field.NOMBRECAMPO.Clipped(), field.ARCHIVO.Clipped());
    content.fields.Add();
  }
  Trace("WOX045", std::move(arguments), "", reason);
  security_service::RunDefinitionWindow(content);
}

}  // namespace

void WOX71::INIT(ErrorClass* errors, INIClass* settings) { security_service::Store().Start(errors, settings); }

void WOX71::KILL() { security_service::Store().Stop(); }

void WOX71::SetTrace(TraceSink sink) {
  // An empty sink becomes a null pointer, which turns tracing off. A Trace already under way
  // finishes with the sink it copied.
  auto shared = sink ? std::make_shared<const TraceSink>(std::move(sink)) : nullptr;
  std::lock_guard lock(traceMutex);
  traceSink = std::move(shared);
}

std::uint8_t WOX71::O_VERIFI(std::string user, std::string application, std::string procedure) {
  return Verify(user, application, procedure);
}

std::string WOX71::LEERSPR(std::string application, std::string procedure) { return ReadControls(application, procedure); }

std::string WOX71::LEERSCC(std::string application, std::string procedure, std::string control, std::string group,
                           std::optional<std::uint8_t> /*option*/) {
  return ReadRule(application, procedure, control, group);
}

void WOX71::O_TRAERTF(std::string name, std::string application, std::string module, std::string procedure) {
  ShowHelp(name, application, module, procedure);
}

void WOX71::WOX045(rt::Queue<ControlNameRecord>& controls, rt::Queue<FieldNameRecord>& fields) {
  ShowDefinition(controls, fields);
}
