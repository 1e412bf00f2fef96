// One file manager per data file of the suite, for each thread.
#include <memory>

#include "suite/data.h"

namespace ACCESS {
#define RD71_DEFINE_FILE_MANAGER(label) \
  rt::PerThread<FileManager> label{[] { return std::make_unique<FileManager>(#label); }};
SUITE_DATA_FILES(RD71_DEFINE_FILE_MANAGER)
#undef RD71_DEFINE_FILE_MANAGER
}  // namespace ACCESS
