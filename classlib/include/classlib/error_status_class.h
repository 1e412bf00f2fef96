// The last error that an error manager recorded for a thread.
#pragma once

#include <mutex>
#include <string>

class ErrorStatusClass {
 public:
  void SetStatus(long code, std::string message);
  void Clear();
  long Code() const;
  std::string Message() const;

 private:
  mutable std::mutex mutex_;
  long code_ = 0;
  std::string message_;
};
