#include "policy_store.h"

#include <time.h>

#include <algorithm>
#include <filesystem>

#include "security_record.h"
#include "suite/data.h"

namespace security_service {

namespace {

// Bounds the re-reads of a file that keeps changing: they run under the mutex, so other questions
// wait meanwhile.
constexpr int ReadAttempts = 5;
constexpr std::string_view Refusal = " Se niega todo acceso hasta que se corrija.";

// "<file>, linea 5: <what>": the file and the line to blame.
std::string FaultPlace(const std::string& path, const PolicyFault& fault) {
  std::string text = path;
  if (fault.line > 0) text += ", linea " + std::to_string(fault.line);
  return text + ": " + fault.what;
}

// `others` leaves out the fault shown: of three faults the message gives the first and adds "Hay 2
// problemas mas."
std::string FaultMessage(const std::string& path, const PolicyFault& fault, std::size_t others) {
  std::string message = "Politica de seguridad " + FaultPlace(path, fault) + ".";
  if (others == 1) message += " Hay 1 problema mas.";
  if (others > 1) message += " Hay " + std::to_string(others) + " problemas mas.";
  return message + std::string(Refusal);
}

std::string CurrentUser() { return std::string(GLO::USUARIO.Get().View()); }

constexpr std::int64_t RearmNanos = 1'000'000'000;

std::int64_t MonotonicNanos() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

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
  fault_.clear();
  loaded_ = false;
  unsettled_ = false;
  watch_.Stop();
  armedAt_ = 0;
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
      fault_ = "falta Politica en la seccion [Seguridad]" + where;
      report = Report{generation_, "No se indica la politica de seguridad: " + fault_ + "." + std::string(Refusal)};
      FillSecurityRecord(nullptr, CurrentUser());
    } else {
      std::filesystem::path file(named);
      if (file.is_relative()) file = std::filesystem::path(settings->Origin("Seguridad", "Politica")).parent_path() / file;
      path_ = file.string();
      report = RefreshLocked();
    }
  }
  Deliver(std::move(report));
}

void PolicyStore::Stop() {
  std::unique_lock lock(mutex_);
  ForgetLocked();
  // Rights must not outlive the policy that granted them.
  const std::string user(WOX::USUARIO.Get().View());
  FillSecurityRecord(nullptr, user);
  // A Stop called from within a report is the error manager's own doing; one from outside waits
  // until no report uses the manager it forgets.
  const auto self = std::this_thread::get_id();
  // Waiting would never end here: this thread's own entry leaves reporting_ only after Throw
  // returns.
  if (std::find(reporting_.begin(), reporting_.end(), self) != reporting_.end()) return;
  // The wait releases the mutex, which ~Delivering needs to remove its entry.
  reported_.wait(lock, [&] { return reporting_.empty(); });
}

PolicyStore::View PolicyStore::Current() {
  std::optional<Report> report;
  View view;
  {
    std::lock_guard lock(mutex_);
    if (!running_) return view;
    report = RefreshLocked();
    // The shared pointer keeps this policy alive for the caller even if another thread puts a new
    // one in force.
    view = {true, policy_, policy_ ? std::string() : fault_};
  }
  Deliver(std::move(report));
  return view;
}

std::optional<PolicyStore::Report> PolicyStore::RefreshLocked() {
  if (path_.empty()) return std::nullopt;
  // The notices first, the look second: a change after the look leaves a notice for the next one.
  const bool noticed = watch_.Drain();
  const FileIdentity now = Identify(path_);
  if (loaded_ && !noticed) {
    // The watch vouches for the file it is on, so the path must still lead to that very file.
    if (watch_.Vouches() && SameFile(now, watch_.Watched()) && SameFile(now, identity_)) return std::nullopt;
    // Without it the file's status tells, and for a file changed just now only its content.
    if (!watch_.Vouches() && !unsettled_ && now == identity_ && !RearmDueLocked()) return std::nullopt;
  }
  // Set up before the read, so that a change while it reads leaves a notice.
  if (watch_.Broken() || !SameFile(now, watch_.Watched())) {
    watch_.Arm(path_);
    armedAt_ = MonotonicNanos();
  }

  Reading reading = ReadLocked();
  const bool changed =
      !loaded_ || (!reading.sameContent && (reading.identity != identity_ || reading.content != content_));
  loaded_ = true;
  identity_ = reading.identity;
  unsettled_ = MayChangeUnseen(identity_);
  content_ = std::move(reading.content);
  if (!changed) return std::nullopt;

  policy_ = std::move(reading.policy);
  fault_ = reading.fault ? FaultPlace(path_, *reading.fault) : std::string();
  FillSecurityRecord(policy_.get(), CurrentUser());
  if (!reading.fault) return std::nullopt;
  return Report{generation_, FaultMessage(path_, *reading.fault, reading.otherFaults)};
}

bool PolicyStore::RearmDueLocked() const {
  // A watch that failed (a full system) is tried again once a second, not at every question.
  return watch_.Broken() && MonotonicNanos() - armedAt_ >= RearmNanos;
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
  // A policy grants rights: believed only when nobody but its owner, the caller or root, wrote it.
  if (auto problem = TrustProblem(path_, identity)) return fail(0, std::move(*problem));
  if (static_cast<std::uint64_t>(identity.size) > MaxPolicySize) {
    return fail(0, "el archivo ocupa mas de " + std::to_string(MaxPolicySize / (1024 * 1024)) + " MiB");
  }
  reading.content = ReadWhole(path_);
  if (!reading.content) return fail(0, "el archivo no se puede leer");
  if (loaded_ && content_ && *reading.content == *content_) {
    reading.sameContent = true;
    return reading;
  }

  ParsedPolicy parsed = ParsePolicy(*reading.content);
  if (!parsed.faults.empty()) {
    reading.otherFaults = parsed.faults.size() - 1;
    return fail(parsed.faults.front().line, parsed.faults.front().what);
  }
  reading.policy = std::make_shared<const Policy>(std::move(*parsed.policy));
  return reading;
}

// Marks the calling thread as throwing a report for as long as it lives.
class PolicyStore::Delivering {
 public:
  // Must be built with mutex_ held, while the destructor takes the mutex itself and so must run
  // without it.
  explicit Delivering(PolicyStore& store) : store_(store) { store_.reporting_.push_back(std::this_thread::get_id()); }
  ~Delivering() {
    {
      std::lock_guard lock(store_.mutex_);
      // Takes out one entry only: a thread whose report led to a second one is listed twice.
      const auto it = std::find(store_.reporting_.begin(), store_.reporting_.end(), std::this_thread::get_id());
      if (it != store_.reporting_.end()) store_.reporting_.erase(it);
    }
    store_.reported_.notify_all();
  }
  Delivering(const Delivering&) = delete;
  Delivering& operator=(const Delivering&) = delete;

 private:
  PolicyStore& store_;
};

void PolicyStore::Deliver(std::optional<Report> report) {
  if (!report) return;
  ErrorClass* target = nullptr;
  // Declared outside the locked block so that the mark lasts until Throw has returned, even by an
  // exception.
  std::optional<Delivering> delivering;
  {
    std::lock_guard lock(mutex_);
    if (report->generation != generation_) return;
    target = errors_ != nullptr ? errors_ : &fallback_;
    delivering.emplace(*this);
  }
  // No lock is held here: the error manager may call the service again, KILL included.
  target->Throw(report->message);
}

}  // namespace security_service
