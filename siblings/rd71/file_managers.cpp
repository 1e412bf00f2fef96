// One file manager per data file of the suite, for each thread: a thread's managers are made
// together, in one instance of the thread's.
#include "suite/data.h"

namespace {

rt::PerThread<suite::FileManagerSet<FileManager>> managers;

}  // namespace

std::span<FileManager* const> suite::ThreadFileManagers() { return managers.Get().pointers; }
