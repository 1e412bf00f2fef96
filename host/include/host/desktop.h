// The host's desktop mode: the Qt display, the login dialog and the frame on thread 1.
#pragma once

namespace host {

class Session;

// Runs the desktop until the frame closes; returns the process's exit code.
int RunDesktop(Session& session);

// The desktop module, beside the suite's modules, and its entry point, found by name: the host
// loads Qt only when it opens the desktop.
constexpr const char* DesktopModule = "libevaluacion-escritorio.so";
constexpr const char* DesktopEntryName = "evaluacion_escritorio";
using DesktopEntry = int (*)(Session& session);

}  // namespace host
