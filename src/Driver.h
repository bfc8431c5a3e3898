#pragma once
// The command line: checks the argument, reads and tokenizes the script, runs it, and reports the
// error that ends a run.
#include <functional>
#include <string>

namespace zivorev {

// Runs the script named by argv[1]; returns the process exit status.
int runMain(int argc, char** argv);

// Runs `body` on a thread with a very large stack (reserved, committed only as it is used), so that
// deep recursion in scripts does not depend on the default 8 MiB.
// Reads, tokenizes and runs one script on the calling thread, reporting an error that ends the run
// on standard error; returns the exit status. Call it inside runOnLargeStack.
int runScript(const std::string& path);

void runOnLargeStack(const std::function<void()>& body);

} // namespace zivorev
