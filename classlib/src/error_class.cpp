#include "classlib/error_class.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <utility>
#include <vector>

#include "classlib/error_status_class.h"
#include "runtime/message.h"

namespace {

constexpr std::string_view Mask = "****";

// Secrets are process-wide: a password registered by one module is hidden by every error manager.
struct SecretRegistry {
  std::mutex mutex;
  std::vector<std::string> values;  // longest first
};

SecretRegistry& Secrets() {
  static SecretRegistry registry;
  return registry;
}

// A log line is one line whatever the message holds.
std::string OneLine(std::string text) {
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return text;
}

}  // namespace

ErrorClass::ErrorClass() = default;
ErrorClass::~ErrorClass() = default;

void ErrorClass::Init(ErrorStatusClass* status) {
  std::lock_guard lock(mutex_);
  status_ = status;
}

void ErrorClass::Kill() {
  std::lock_guard lock(mutex_);
  status_ = nullptr;
}

ErrorStatusClass* ErrorClass::Status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

void ErrorClass::SetProcedureName(std::optional<std::string_view> name) {
  std::lock_guard lock(mutex_);
  procedure_ = name ? std::string(*name) : std::string();
}

std::string ErrorClass::ProcedureName() const {
  std::lock_guard lock(mutex_);
  return procedure_;
}

void ErrorClass::Throw(std::string_view message) {
  ErrorStatusClass* status = nullptr;
  std::string procedure;
  bool interactive = true;
  {
    std::lock_guard lock(mutex_);
    status = status_;
    procedure = procedure_;
    interactive = interactive_;
  }
  const std::string text = Redact(message);
  const std::string name = Redact(procedure);
  const std::string prefix = (name.empty() ? std::string("-") : name) + ": ";

  if (status != nullptr) status->SetStatus(1, text);
  Log(prefix + text);
  if (!interactive) return;

  // The box is shown without holding the mutex: other threads keep reporting while it waits.
  const std::string caption = name.empty() ? std::string("Error") : "Error - " + name;
  try {
    rt::Message(text, caption, rt::Icon::Hand, rt::Button::Ok);
  } catch (const rt::NoAnswer& e) {
    Log(prefix + "the message box could not be shown: " + Redact(e.what()));
  } catch (const std::exception& e) {
    Log(prefix + "the message box failed: " + Redact(e.what()));
  } catch (...) {
    Log(prefix + "the message box failed");
  }
}

void ErrorClass::Report(std::string_view message) {
  const std::string name = Redact(ProcedureName());
  Log((name.empty() ? std::string("-") : name) + ": " + Redact(message));
}

void ErrorClass::SetLog(LogSink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

void ErrorClass::SetInteractive(bool interactive) {
  std::lock_guard lock(mutex_);
  interactive_ = interactive;
}

void ErrorClass::Log(std::string_view line) const {
  LogSink sink;
  {
    std::lock_guard lock(mutex_);
    sink = sink_;
  }
  const std::string text = OneLine(std::string(line));
  try {
    if (sink) {
      sink(text);
    } else {
      // One insertion, so lines from different threads do not interleave.
      std::cerr << (text + '\n') << std::flush;
    }
  } catch (...) {
    // A failing log must not turn an error report into a crash.
  }
}

void ErrorClass::AddSecret(std::string value) {
  if (value.empty()) return;
  SecretRegistry& registry = Secrets();
  std::lock_guard lock(registry.mutex);
  auto& values = registry.values;
  if (std::find(values.begin(), values.end(), value) != values.end()) return;
  const auto at = std::find_if(values.begin(), values.end(),
                               [&](const std::string& v) { return v.size() < value.size(); });
  values.insert(at, std::move(value));
}

std::string ErrorClass::Redact(std::string_view text) {
  // Every stretch covered by an occurrence of any secret is hidden; overlapping occurrences merge
  // into one mask, so no part of a secret shows beside a shorter one that overlaps it.
  std::vector<std::pair<std::size_t, std::size_t>> covered;  // [begin, end)
  {
    SecretRegistry& registry = Secrets();
    std::lock_guard lock(registry.mutex);
    for (const std::string& secret : registry.values) {
      for (std::size_t at = text.find(secret); at != std::string_view::npos; at = text.find(secret, at + 1)) {
        covered.emplace_back(at, at + secret.size());
      }
    }
  }
  if (covered.empty()) return std::string(text);
  std::sort(covered.begin(), covered.end());

  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  for (std::size_t i = 0; i < covered.size();) {
    const std::size_t begin = covered[i].first;
    std::size_t end = covered[i].second;
    for (++i; i < covered.size() && covered[i].first < end; ++i) end = std::max(end, covered[i].second);
    out.append(text.substr(done, begin - done));
    out.append(Mask);
    done = end;
  }
  out.append(text.substr(done));
  return out;
}
