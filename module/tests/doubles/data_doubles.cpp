// The data module's file managers, recording what they are given; its other variables are the
// real ones (siblings/rd71/shared_variables.cpp).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "doubles/call_log.h"
#include "suite/data.h"

namespace {

class RecordingFileManager final : public FileManager {
 public:
  explicit RecordingFileManager(std::string label) : FileManager(std::move(label)) {}

  void SetErrors(ErrorClass* errors) override {
    doubles::Record({.what = "SetErrors", .label = Label(), .errors = errors});
    FileManager::SetErrors(errors);
  }
};

rt::PerThread<suite::FileManagerSet<RecordingFileManager>> managers;

}  // namespace

std::span<FileManager* const> suite::ThreadFileManagers() { return managers.Get().pointers; }
