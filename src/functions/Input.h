#pragma once
// Console and file input.
#include "runtime/Sandbox.h"
#include "runtime/Value.h"

#include <string>

namespace zivorev {

// `input()`: one line of standard input without its newline; the empty text at end of input.
// An `interruptible` read stops the run when an interrupt is requested while it waits.
Value readInput(bool interruptible);

// The first line of the file that is neither empty nor starts with "#", as a string value; the
// empty text when there is none or the file cannot be read (or `sandbox` forbids it). Reads no
// further than that line.
Value readFirstMeaningfulLine(const std::string& path, const Sandbox& sandbox);

} // namespace zivorev
