// The terminal as the user had it, put back before any signal stops or ends the program: SIGTSTP
// (Ctrl+Z) and SIGQUIT at the login's prompts or with the menu drawn leave neither a terminal
// without echo nor raw keys, the alternate screen or mouse tracking behind. SIGCONT comes back to
// the program's own settings and has the screen drawn again.
#pragma once

namespace host::terminal_guard {

// Keeps the settings of the terminal `fd` as they are now and takes SIGTSTP and SIGQUIT.
void Install(int fd);
// The curses screen is up (its terminfo strings are read now, for the handlers to write): a stop
// or a quit leaves it first, a continue comes back to it and has the display repaint it all.
void Drawn();
// The screen is down again.
void Undrawn();
// The signals' usual meaning again.
void Uninstall();

}  // namespace host::terminal_guard
