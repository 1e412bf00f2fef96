// Start-up and shutdown of the data module. It keeps the managers it is given for the files it
// owns; nothing of it is read back by the modules that start it.
#include <atomic>

#include "suite/lifecycle.h"

namespace {
std::atomic<ErrorClass*> errors{nullptr};
std::atomic<INIClass*> settings{nullptr};
}  // namespace

void RD71::INIT(ErrorClass* errorManager, INIClass* settingsManager) {
  errors = errorManager;
  settings = settingsManager;
}

void RD71::KILL() {
  errors = nullptr;
  settings = nullptr;
}
