#include "classlib/error_class.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <utility>
#include <vector>

#include "classlib/error_status_class.h"
#include "runtime/message.h"
#include "runtime/secrets.h"

namespace {

constexpr std::string_view Mask = "****";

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
    Log(prefix + "no se pudo mostrar el mensaje: " + Redact(e.what()));
  } catch (const std::exception& e) {
    Log(prefix + "fallo el mensaje: " + Redact(e.what()));
  } catch (...) {
    Log(prefix + "fallo el mensaje");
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

// One registry for the whole process: what the error manager hides, the runtime hides too.
void ErrorClass::AddSecret(std::string value) { rt::AddSecret(std::move(value)); }

std::string ErrorClass::Redact(std::string_view text) {
  // What the manager masked reads as a mask to every later pass (the JSON lines mask again).
  static const bool registered = (rt::AddMask(std::string(Mask)), true);
  (void)registered;
  return rt::MaskSecrets(text, Mask);
}
