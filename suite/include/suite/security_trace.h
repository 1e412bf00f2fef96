// What the security service was asked and what it answered, for a host that traces a run (what an
// administrator asks first: who may see what, and why an entry is missing).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "suite/exported.h"

namespace WOX71 {

struct TraceEntry {
  std::string operation;               // "O_VERIFI", "LEERSPR", "LEERSCC", "O_TRAERTF", "WOX045"
  std::vector<std::string> arguments;  // as received (the policy holds no secret)
  std::string answer;                  // "1"/"0" for O_VERIFI, the text returned, empty for none
  std::string reason;                  // in Spanish: which section and line decided, or why refused
};
using TraceSink = std::function<void(const TraceEntry&)>;

// Called on the asking thread after each operation; pass nothing to stop tracing.
void SetTrace(TraceSink sink) SUITE_EXPORT_AS("WOX71:SETTRACE");

}  // namespace WOX71
