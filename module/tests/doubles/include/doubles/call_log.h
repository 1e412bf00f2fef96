// The one log of the sibling doubles: every call that they receive, from any thread, in the order
// received. A test clears it, runs the code under test and reads it back.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class ErrorClass;
class INIClass;

namespace doubles {

struct Call {
  std::string what;   // the procedure's exported name ("DUNF:INIT") or the member ("SetErrors")
  std::string label;  // whose member it was (a data file's label), or empty
  ErrorClass* errors = nullptr;
  INIClass* settings = nullptr;
  std::thread::id thread = std::this_thread::get_id();  // the calling thread

  bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Call& call);

void Record(Call call);
void ClearCalls();
std::vector<Call> Calls();
// The calls to `what` only, in order.
std::vector<Call> CallsTo(std::string_view what);

}  // namespace doubles
