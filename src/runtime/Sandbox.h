#pragma once
// Limits for running untrusted scripts in-process (the fuzzer): which files may be opened, whether
// child processes may start, and a budget of loop passes and calls. Each interpreter has its own
// (see Interpreter.h). The checks are compiled in only for fuzzing builds; everywhere else
// everything is allowed.
#include "Error.h"

#include <cstdint>
#include <string>

namespace zivorev {

struct Sandbox {
    bool (*allowFile)(const std::string& path) = nullptr; // null: every file may be opened
    bool allowProcesses = true;
    // What is left of the budget, held by whoever sets the sandbox up, so that it can also spend
    // it from outside (on memory, say); null or 0: unlimited.
    uint64_t* steps = nullptr;

    bool fileAllowed([[maybe_unused]] const std::string& path) const {
#ifdef ZIVOREV_FUZZING
        return !allowFile || allowFile(path);
#else
        return true;
#endif
    }

    bool processesAllowed() const {
#ifdef ZIVOREV_FUZZING
        return allowProcesses;
#else
        return true;
#endif
    }

    // One loop pass or one call. A budget once spent stays spent, so that a prompt session, which
    // goes on after an error, cannot run its next entries without a limit.
    void countStep() const {
#ifdef ZIVOREV_FUZZING
        if (steps && *steps != 0 && --*steps == 0) {
            *steps = 1;
            throw RuntimeError("Runtime Error: Step limit reached");
        }
#endif
    }
};

} // namespace zivorev
