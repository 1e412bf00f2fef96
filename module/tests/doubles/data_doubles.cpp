// The data module's file managers, recording what they are given; its other variables are the
// real ones (siblings/rd71/shared_variables.cpp).
#include <memory>
#include <string>
#include <utility>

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

}  // namespace

namespace ACCESS {
#define DOUBLES_DEFINE_FILE_MANAGER(label) \
  rt::PerThread<FileManager> label{[] { return std::make_unique<RecordingFileManager>(#label); }};
SUITE_DATA_FILES(DOUBLES_DEFINE_FILE_MANAGER)
#undef DOUBLES_DEFINE_FILE_MANAGER
}  // namespace ACCESS
