// The window that every started procedure of the option providers shows: its exported name as
// caption, what it received, what it is for, and a button that closes it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/layout.h"
#include "runtime/threads.h"

namespace providers {

// "Sin parametros", or one line per parameter given: Parametro 1: "C".
std::vector<std::string> ParameterLines(const rt::ProcedureParams& params);

rt::WindowLayout ProcedureWindowLayout(std::string_view exportedName, const rt::ProcedureParams& params);

// Opens the procedure's window on the calling thread and handles its events until the user
// closes it.
void RunProcedureWindow(std::string_view exportedName, const rt::ProcedureParams& params);

}  // namespace providers
