/*
 * Keeps the last error's code and message together: SetStatus and Clear change both under one
 * lock, while Code and Message each lock and return copies.
 */
#include "classlib/error_status_class.h"

#include <utility>

void ErrorStatusClass::SetStatus(long code, std::string message) {
  std::lock_guard lock(mutex_);
  code_ = code;
  message_ = std::move(message);
}

void ErrorStatusClass::Clear() {
  std::lock_guard lock(mutex_);
  code_ = 0;
  message_.clear();
}

long ErrorStatusClass::Code() const {
  std::lock_guard lock(mutex_);
  return code_;
}

std::string ErrorStatusClass::Message() const {
  std::lock_guard lock(mutex_);
  return message_;
}
