#pragma once
// Limits for running untrusted scripts in-process (the fuzzer): which files may be opened, whether
// child processes may start, and a budget of loop passes and calls. The checks are compiled in only
// for fuzzing builds; everywhere else everything is allowed.
#include "Error.h"

#include <cstdint>
#include <string>

namespace zivorev {

struct Sandbox {
    bool (*allowFile)(const std::string& path) = nullptr; // null: every file may be opened
    bool allowProcesses = true;
    uint64_t stepBudget = 0; // 0: unlimited
};

extern Sandbox sandbox;

inline bool fileAllowed([[maybe_unused]] const std::string& path) {
#ifdef ZIVOREV_FUZZING
    return !sandbox.allowFile || sandbox.allowFile(path);
#else
    return true;
#endif
}

inline bool processesAllowed() {
#ifdef ZIVOREV_FUZZING
    return sandbox.allowProcesses;
#else
    return true;
#endif
}

// One loop pass or one call. A budget once spent stays spent, so that a prompt session, which
// goes on after an error, cannot run its next entries without a limit.
inline void countStep() {
#ifdef ZIVOREV_FUZZING
    if (sandbox.stepBudget != 0 && --sandbox.stepBudget == 0) {
        sandbox.stepBudget = 1;
        throw RuntimeError("Runtime Error: Step limit reached");
    }
#endif
}

} // namespace zivorev
