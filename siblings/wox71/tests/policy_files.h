// What the service's tests share: a temporary folder with a settings file and a policy file, an
// error manager that keeps its reports, and the service started on them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "classlib/error_class.h"
#include "classlib/ini_class.h"
#include "testsupport/scratch.h"

namespace security_service::testing {

// The policy of the examples: JPEREZ of group EVAL in RRHH.
extern const char* const ExamplePolicy;

// Each of these returns as soon as the change is made: a change is in force at the first question
// asked after it returned, with no wait for the watch.
// Writes over the file where it stands (same file, new content).
void WriteInPlace(const std::filesystem::path& file, const std::string& text);
// Writes a new file beside it and renames it over the old one.
void WriteByRename(const std::filesystem::path& file, const std::string& text);
void Remove(const std::filesystem::path& file);

// An error manager that never shows a box and keeps every line it logs.
class ReportLog {
 public:
  ReportLog();
  ErrorClass& Errors() { return errors_; }
  std::vector<std::string> Lines() const;
  std::size_t Count() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  ErrorClass errors_;
};

// A started service: settings.ini names policy.ini beside it; TearDown stops the service.
class ServiceTest : public ::testing::Test {
 protected:
  void TearDown() override;
  // Writes the policy and starts the service for `user`.
  void Start(const std::string& policy, const std::string& user = "JPEREZ");
  // Starts the service on the settings as they stand, with the policy as it stands.
  void StartAgain(const std::string& user = "JPEREZ");
  std::filesystem::path PolicyFile() const { return folder_.Path() / "policy.ini"; }
  std::filesystem::path SettingsFile() const { return folder_.Path() / "settings.ini"; }

  ::testsupport::ScratchFolder folder_{"wox71"};
  ReportLog reports_;
  INIClass settings_;
};

}  // namespace security_service::testing
