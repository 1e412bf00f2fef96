/*
 * Keeps one process-wide list of calls, guarded by a mutex, that the doubles append to and tests
 * read back. Calls returns a copy, so a test can inspect it while other threads go on recording,
 * and CallsTo filters such a copy. The printed form leaves out proceso, modulo, menu, request,
 * response and runtimeThread, which equality still compares.
 */
#include "doubles/call_log.h"

#include <algorithm>
#include <mutex>
#include <ostream>
#include <utility>

#include "suite/data.h"

namespace doubles {

namespace {

struct Log {
  std::mutex mutex;
  std::vector<Call> calls;
};

Log& TheLog() {
  static Log log;
  return log;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Call& call) {
  out << call.what;
  if (!call.label.empty()) out << " [" << call.label << "]";
  if (!call.arguments.empty()) {
    out << " (";
    for (std::size_t i = 0; i < call.arguments.size(); ++i) out << (i ? ", " : "") << '"' << call.arguments[i] << '"';
    out << ")";
  }
  if (call.stackBytes != 0) out << " stack=" << call.stackBytes;
  if (!call.caption.empty()) out << " caption=\"" << call.caption << '"';
  return out << " errors=" << static_cast<const void*>(call.errors)
             << " settings=" << static_cast<const void*>(call.settings) << " thread=" << call.thread;
}

// Overwrites whatever the caller put in proceso and modulo. Both are read before locking, so the
// mutex is held only for the append.
void Record(Call call) {
  call.proceso = WOX::PROCESO.Get().Clipped();
  call.modulo = GLO::MODULO.Get().View();
  Log& log = TheLog();
  std::lock_guard lock(log.mutex);
  log.calls.push_back(std::move(call));
}

void ClearCalls() {
  Log& log = TheLog();
  std::lock_guard lock(log.mutex);
  log.calls.clear();
}

std::vector<Call> Calls() {
  Log& log = TheLog();
  std::lock_guard lock(log.mutex);
  return log.calls;
}

std::vector<Call> CallsTo(std::string_view what) {
  std::vector<Call> found = Calls();
  std::erase_if(found, [&](const Call& call) { return call.what != what; });
  return found;
}

}  // namespace doubles
