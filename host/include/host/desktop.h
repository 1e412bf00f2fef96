// The host's desktop mode: the Qt display, the login dialog and the frame on thread 1.
#pragma once

namespace host {

class Session;

// Runs the desktop until the frame closes; returns the process's exit code.
int RunDesktop(Session& session);

}  // namespace host
