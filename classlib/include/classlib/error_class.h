// Reports errors: to the user as a message box and to a log. Shared by every thread of a module.
// Registered secrets never reach the box or the log.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class ErrorStatusClass;

class ErrorClass {
 public:
  using LogSink = std::function<void(std::string_view line)>;

  ErrorClass();
  virtual ~ErrorClass();
  ErrorClass(const ErrorClass&) = delete;
  ErrorClass& operator=(const ErrorClass&) = delete;

  void Init(ErrorStatusClass* status = nullptr);
  void Kill();
  ErrorStatusClass* Status() const;

  // The current procedure's name; called with the name omitted, it clears it.
  void SetProcedureName(std::optional<std::string_view> name = std::nullopt);
  std::string ProcedureName() const;

  // Shows `message` to the user and writes it to the log.
  virtual void Throw(std::string_view message);
  // Writes `message` to the log only.
  virtual void Report(std::string_view message);

  // Where log lines go; the standard error stream by default.
  void SetLog(LogSink sink);
  // Whether Throw also shows a message box (off for programs with no one to answer it).
  void SetInteractive(bool interactive);

  // A value that is never shown or logged by any error manager (a password, say): it appears as
  // "****" instead.
  static void AddSecret(std::string value);
  static std::string Redact(std::string_view text);

 private:
  void Log(std::string_view line) const;

  mutable std::mutex mutex_;
  ErrorStatusClass* status_ = nullptr;
  std::string procedure_;
  LogSink sink_;
  bool interactive_ = true;
};
