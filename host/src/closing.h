// SIGTERM, SIGINT and SIGHUP as a request to close: the first asks the run to end as the user would (the
// frame's "Salir" on the desktop, the end of the script headless), so that TULVA:KILL runs and
// every file is written whole; a second ends the process at once. Either way the exit code is
// 128 plus the signal's number (143 for SIGTERM, 130 for SIGINT, 129 for SIGHUP).
#pragma once

#include <chrono>

namespace host::closing {

// Installs the handlers; call once, before any thread starts.
void Install();
// Whether a request to close came.
bool Requested();
// 128 plus the number of the signal that asked; 0 when none did.
int ExitCode();
// A descriptor that becomes readable when the request comes, for an event loop to watch.
int Fd();
// Waits until `fd` can be read (or is at its end) or a request to close comes: false for the
// latter, so that a read from a pipe whose writer stays open never holds a signal back.
bool AwaitReadable(int fd);

enum class Idle { Reached, TimedOut, Closing };
// The runtime's wait until every other thread is idle, ended early by a request to close: a
// thread busy with a long piece of work never holds a signal back for the whole bound.
Idle WaitUntilIdle(std::chrono::milliseconds bound);

}  // namespace host::closing
