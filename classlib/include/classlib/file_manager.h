// One per data file of the suite: reports its errors through the error manager it is given.
#pragma once

#include <string>

class ErrorClass;

class FileManager {
 public:
  explicit FileManager(std::string label = {});
  virtual ~FileManager();
  virtual void SetErrors(ErrorClass* errors);
  ErrorClass* Errors() const noexcept { return errors_; }
  const std::string& Label() const noexcept { return label_; }

 private:
  std::string label_;
  ErrorClass* errors_ = nullptr;
};
