// How the menu starts a procedure on a thread of its own. Every start goes through here, so that
// a test can watch the stack size and texts that each start asks for.
#pragma once

#include <cstddef>

#include "runtime/threads.h"
#include "suite/exported.h"

namespace TULVA {

using ThreadStarter = rt::ThreadNumber (*)(rt::Procedure procedure, std::size_t stackBytes,
                                           rt::ProcedureParams params);

// rt::Start unless another starter was set; the thread's number, 0 when none was started.
rt::ThreadNumber StartProcedure(rt::Procedure procedure, std::size_t stackBytes, rt::ProcedureParams params);
// Replaces the starter (none: back to rt::Start); returns the one it replaces.
ThreadStarter SetThreadStarter(ThreadStarter starter) SUITE_EXPORT_AS("TULVA:SetThreadStarter");

}  // namespace TULVA
