// The one log of the sibling doubles: every call that they receive, from any thread, in the order
// received. A test clears it, runs the code under test and reads it back.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class ErrorClass;
class INIClass;
struct MenuEntry;

namespace doubles {

struct Call {
  std::string what;   // the procedure's exported name ("DUNF:INIT") or the member ("SetErrors")
  std::string label;  // whose member it was (a data file's label), or empty
  ErrorClass* errors = nullptr;
  INIClass* settings = nullptr;
  std::thread::id thread = std::this_thread::get_id();  // the calling thread
  // Procedures and operations of the siblings: the texts received, in order. A started procedure
  // lists only the texts it was given: an absent one is missing, an empty one is "".
  std::vector<std::string> arguments;
  long runtimeThread = 0;      // the caller's runtime thread number
  std::size_t stackBytes = 0;  // a thread start: the stack size asked
  std::string caption;         // a thread start: the caption it was started by
  // MIZ:GENAYUDA: the tree queue's rows as it received them.
  std::shared_ptr<const std::vector<MenuEntry>> menu;
  // The process-wide values as they stood at the call, so that a test sees what was set before it.
  std::string proceso;  // WOX:PROCESO without trailing blanks
  std::string modulo;   // GLO:MODULO
  // The security service's operations: the calling thread's GLOBALREQUEST and GLOBALRESPONSE.
  int request = -1;
  int response = -1;

  bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Call& call);

void Record(Call call);
void ClearCalls();
std::vector<Call> Calls();
// The calls to `what` only, in order.
std::vector<Call> CallsTo(std::string_view what);

}  // namespace doubles
