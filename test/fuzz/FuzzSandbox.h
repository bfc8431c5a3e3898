#pragma once
// What the libFuzzer targets share: each input runs inside the interpreter's sandbox, written to
// a file in a private temporary folder that is the working directory while it runs: files only
// below that folder, no child processes, and a bounded number of loop passes and calls, so that
// an endless loop ends with an error rather than being reported. Anything the sanitizers or
// libFuzzer then report is a real fault.
//
// Memory is bounded too, because a script may legitimately ask for more than the fuzzer allows
// (`array a 2000000000;`, a string doubled forty times): single allocations above a cap fail,
// and a run that allocates too much in total is ended through the step budget. Both end the run
// with the interpreter's own error instead of a sanitizer out-of-memory report.
#include "runtime/Sandbox.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace zivorev::fuzz {

// The name, in the working directory of a run, of the file that holds the input.
constexpr const char* inputName = "input.vok";

// Call from LLVMFuzzerInitialize: makes the temporary folder and its helper files, points
// standard input and output at /dev/null and sets up the sandbox.
void setUp(int* argc, char*** argv);

// Writes the input to inputName and runs `body` in the temporary folder, on the interpreter's
// large stack, with fresh budgets.
void runInput(const uint8_t* data, size_t size, const std::function<void()>& body);

// The sandbox for what `body` makes to run or read the input: interpreters, the checker, the
// language server.
const Sandbox& sandbox();

} // namespace zivorev::fuzz
