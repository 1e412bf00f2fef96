#include "policy_store.h"

#include <filesystem>

#include "policy_source.h"
#include "security_record.h"
#include "suite/data.h"

namespace wox71 {

namespace {

constexpr int ReadAttempts = 5;
constexpr std::string_view Refusal = " Se niega todo acceso hasta que se corrija.";

std::string FaultMessage(const std::string& path, const PolicyFault& fault, std::size_t others) {
  std::string message = "Politica de seguridad " + path;
  if (fault.line > 0) message += ", linea " + std::to_string(fault.line);
  message += ": " + fault.what + ".";
  if (others == 1) message += " Hay 1 problema mas.";
  if (others > 1) message += " Hay " + std::to_string(others) + " problemas mas.";
  return message + std::string(Refusal);
}

std::string CurrentUser() { return std::string(GLO::USUARIO.Get().View()); }

}  // namespace

PolicyStore::PolicyStore() { fallback_.SetInteractive(false); }

PolicyStore& Store() {
  static PolicyStore store;
  return store;
}

void PolicyStore::ForgetLocked() {
  ++generation_;
  running_ = false;
  errors_ = nullptr;
  path_.clear();
  ini_.Kill();
  loaded_ = false;
  unsettled_ = false;
  identity_ = {};
  content_.reset();
  policy_.reset();
}

void PolicyStore::Start(ErrorClass* errors, INIClass* settings) {
  std::optional<Report> report;
  {
    std::lock_guard lock(mutex_);
    ForgetLocked();
    running_ = true;
    errors_ = errors;

    std::string named;
    if (settings != nullptr) named = settings->Fetch("Seguridad", "Politica", "");
    if (named.empty()) {
      const std::string where = settings != nullptr ? " en " + settings->Path() : std::string(" (no hay configuracion)");
      report = Report{generation_, "No se indica la politica de seguridad: falta Politica en la seccion [Seguridad]" +
                                       where + "." + std::string(Refusal)};
      FillSecurityRecord(nullptr, CurrentUser());
    } else {
      std::filesystem::path file(named);
      if (file.is_relative()) file = std::filesystem::path(settings->Path()).parent_path() / file;
      path_ = file.string();
      report = RefreshLocked();
    }
  }
  Deliver(std::move(report));
}

void PolicyStore::Stop() {
  {
    std::lock_guard lock(mutex_);
    ForgetLocked();
    // Rights must not outlive the policy that granted them.
    const std::string user(WOX::USUARIO.Get().View());
    FillSecurityRecord(nullptr, user);
  }
  std::lock_guard wait(reportMutex_);
}

PolicyStore::View PolicyStore::Current() {
  std::optional<Report> report;
  View view;
  {
    std::lock_guard lock(mutex_);
    if (!running_) return view;
    report = RefreshLocked();
    view = {true, policy_};
  }
  Deliver(std::move(report));
  return view;
}

std::optional<PolicyStore::Report> PolicyStore::RefreshLocked() {
  if (path_.empty()) return std::nullopt;
  if (loaded_ && !unsettled_ && Identify(path_) == identity_) return std::nullopt;

  Reading reading = ReadLocked();
  const bool changed = !loaded_ || reading.identity != identity_ || reading.content != content_;
  loaded_ = true;
  identity_ = reading.identity;
  unsettled_ = MayChangeUnseen(identity_);
  content_ = std::move(reading.content);
  if (!changed) return std::nullopt;

  policy_ = std::move(reading.policy);
  FillSecurityRecord(policy_.get(), CurrentUser());
  if (!reading.fault) return std::nullopt;
  return Report{generation_, FaultMessage(path_, *reading.fault, reading.otherFaults)};
}

PolicyStore::Reading PolicyStore::ReadLocked() {
  // What was read belongs to one identity only when the file stood still meanwhile.
  Reading reading;
  for (int attempt = 0; attempt < ReadAttempts; ++attempt) {
    const FileIdentity before = Identify(path_);
    reading = ReadOnceLocked(before);
    reading.identity = Identify(path_);
    if (reading.identity == before) break;
  }
  return reading;
}

PolicyStore::Reading PolicyStore::ReadOnceLocked(const FileIdentity& identity) {
  Reading reading;
  auto fail = [&](int line, std::string what) {
    reading.fault = PolicyFault{line, std::move(what)};
    return reading;
  };
  if (!identity.exists) return fail(0, "el archivo no existe");
  if (!identity.regular) return fail(0, "no es un archivo de texto");
  reading.content = ReadWhole(path_);
  if (!reading.content || !ini_.Init(path_) || !ini_.Exists()) return fail(0, "el archivo no se puede leer");

  ParsedPolicy parsed = ParsePolicy(SourceFrom(ini_, *reading.content));
  ini_.Kill();
  if (!parsed.faults.empty()) {
    reading.otherFaults = parsed.faults.size() - 1;
    return fail(parsed.faults.front().line, parsed.faults.front().what);
  }
  reading.policy = std::make_shared<const Policy>(std::move(*parsed.policy));
  return reading;
}

void PolicyStore::Deliver(std::optional<Report> report) {
  if (!report) return;
  std::lock_guard reporting(reportMutex_);
  ErrorClass* target = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (report->generation != generation_) return;
    target = errors_ != nullptr ? errors_ : &fallback_;
  }
  target->Throw(report->message);
}

}  // namespace wox71
