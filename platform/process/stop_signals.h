// The signals that ask the program to stop in good order: SIGTERM (a service
// manager stopping it) and SIGHUP (the terminal or connection it runs in is
// gone). Their handler does one thing only, which is safe in a handler: it
// sets the flag it was given. The program looks at the flag where it waits,
// ends the call in progress as a hang-up would, and then ends itself.
#pragma once

#include <atomic>

namespace platform {

// From now on SIGTERM and SIGHUP set *flag (a lock-free atomic that outlives
// the handlers) and write to wake_fd (an eventfd; the machine's, so that a
// board asleep in a wait looks at the flag at once). Put in place before the
// console terminal starts, so that ncurses leaves these signals to the
// program.
void CatchStopSignals(std::atomic<bool>* flag, int wake_fd = -1);
// The signals' earlier handling comes back.
void ReleaseStopSignals();

}  // namespace platform
