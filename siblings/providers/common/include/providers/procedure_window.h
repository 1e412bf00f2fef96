// The window that every started procedure of the option providers shows: the caption it was
// started by with its exported name beside it, what it received, what it is for, and a button
// that closes it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/layout.h"
#include "runtime/threads.h"

namespace providers {

// "Sin parametros", or one line per parameter given: Parametro 1: "C".
std::vector<std::string> ParameterLines(const rt::ProcedureParams& params);

// Captioned rt::ProcedureTitle(caption, exportedName): "Plan de Accion (DUNF:BRWHEPA)".
rt::WindowLayout ProcedureWindowLayout(std::string_view exportedName, const rt::ProcedureParams& params,
                                       std::string_view caption = {});

// Opens the procedure's window on the calling thread, captioned with what the thread was started
// by, and handles its events until the user closes it.
void RunProcedureWindow(std::string_view exportedName, const rt::ProcedureParams& params);

}  // namespace providers
