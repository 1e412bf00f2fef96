// The host's terminal mode: the menu and every procedure window in a text terminal.
#pragma once

namespace host {

class Session;

// Whether the host takes the terminal by itself: no screen for the desktop (neither DISPLAY nor
// WAYLAND_DISPLAY set, no QT_QPA_PLATFORM chosen) while standard input and output are a terminal.
bool TerminalByItself();

// Asks for the user and the password on the terminal (the password without echo) unless the
// session is already logged in, then runs the menu on the terminal display until the menu ends or
// the user leaves; the exit code as on the desktop.
int RunTerminal(Session& session);

}  // namespace host
