#pragma once
// Limits for running untrusted scripts in-process (the fuzzer): which files may be opened, whether
// child processes may start, and a budget of loop passes and calls. Normal runs leave everything
// allowed, and the budget is compiled in only for fuzzing builds.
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

inline bool fileAllowed(const std::string& path) {
    return !sandbox.allowFile || sandbox.allowFile(path);
}

// One loop pass or one call.
inline void countStep() {
#ifdef ZIVOREV_FUZZING
    if (sandbox.stepBudget != 0 && --sandbox.stepBudget == 0)
        throw RuntimeError("Runtime Error: Step limit reached");
#endif
}

} // namespace zivorev
