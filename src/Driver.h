#pragma once
// The command line: checks the argument, reads and tokenizes the script, runs it, and reports the
// error that ends a run.
#include "runtime/Sandbox.h"

#include <functional>
#include <string>

namespace zivorev {

// Runs the script named by argv[1]; returns the process exit status.
int runMain(int argc, char** argv);

// Reads, tokenizes and runs one script in an interpreter of its own on the calling thread,
// reporting an error that ends the run on standard error (a failed write to standard output too,
// unless its reader went away); returns the exit status. Call it inside runOnLargeStack.
int runScript(const std::string& path, const Sandbox& sandbox = {});

// Runs `body` on a thread of its own with a large stack (stackSize in runtime/Stack.h, mapped
// whole, committed only as it is used), so that deep recursion in scripts does not depend on the
// default 8 MiB; under a limit on the address space, on the largest stack that can be had up to
// limitedStackSize, or on the calling thread's. An interpreter made in `body` guards whichever
// stack it is; the thread allocates from the process's first malloc arena.
void runOnLargeStack(const std::function<void()>& body);

} // namespace zivorev
