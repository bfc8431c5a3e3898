#pragma once
// Console and file input.
#include "runtime/Value.h"

#include <string>

namespace zivorev {

// `input()`: one line of standard input without its newline; the empty text at end of input.
Value readInput();

// The first line of the file that is neither empty nor starts with "#", as a string value; the
// empty text when there is none or the file cannot be read. Reads no further than that line.
Value readFirstMeaningfulLine(const std::string& path);

} // namespace zivorev
