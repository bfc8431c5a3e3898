#pragma once
// A request from outside the program (Ctrl-C at the prompt) to stop it where it can stop cleanly:
// at a loop pass or a call. Only code compiled by an interpreter that is `interruptible` looks at
// the request, so a program compiled without it runs exactly the instructions it would run
// otherwise. The request is the process's, as the signal that makes it is.
#include "Error.h"

#include <csignal>

namespace zivorev {

// Set by a signal handler, cleared by whoever takes the interrupt.
inline volatile std::sig_atomic_t interruptRequested = 0;

inline constexpr const char* interruptMessage = "Interrupted";

// Waits until `fd` has input (or its end, or an error the read will report). False when an
// interrupt was requested before or during the wait: SIGINT is blocked while the request is
// tested and let in only inside the wait, so a Ctrl-C that comes just before the read cannot be
// lost to a read that then blocks.
bool awaitInput(int fd);

[[noreturn, gnu::noinline]] inline void interrupted() {
    interruptRequested = 0;
    throw RuntimeError(interruptMessage);
}

} // namespace zivorev
