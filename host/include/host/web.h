// The host's web mode: the menu and every procedure window in a browser page.
#pragma once

#include <string>

namespace host {

class Session;

// Serves the page on `listen` ("ADDRESS:PORT", "ADDRESS" or empty: 127.0.0.1 and a free port),
// a loopback address only; prints the address to open, with its one-time token, on standard
// output; the login dialog is the page's first window unless the session is already logged in.
// The run ends as on the desktop ("Salir", the menu's end) or when the page has been closed for
// the grace time; the exit code as on the desktop.
int RunWeb(Session& session, const std::string& listen);

}  // namespace host
