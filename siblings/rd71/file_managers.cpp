// One file manager per data file of the suite, for each thread: a thread's managers are made
// together, in one instance of the thread's.
#include <vector>

#include "suite/data.h"

namespace {

constexpr const char* Labels[] = {
#define RD71_LABEL(label) #label,
    SUITE_DATA_FILES(RD71_LABEL)
#undef RD71_LABEL
};
static_assert(std::size(Labels) == suite::DataFileCount);

struct ThreadManagers {
  std::vector<FileManager> managers;
  std::vector<FileManager*> pointers;
  ThreadManagers() {
    managers.reserve(suite::DataFileCount);
    pointers.reserve(suite::DataFileCount);
    for (const char* label : Labels) pointers.push_back(&managers.emplace_back(label));
  }
};

rt::PerThread<ThreadManagers> managers;

}  // namespace

std::span<FileManager* const> suite::ThreadFileManagers() { return managers.Get().pointers; }
