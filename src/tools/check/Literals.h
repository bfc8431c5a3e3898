#pragma once
// Checks on the string literals of a file as its tokens stand, parsed or not: a raw line break,
// which the interpreter's line count skips, and a literal that is never closed.
#include "Finding.h"
#include "Source.h"

#include <vector>

namespace zivorev::check {

// Adds to `findings` what the literals of `file` hold; a text the lexer rejects adds nothing.
void checkLiterals(const Source& file, std::vector<Finding>& findings);

} // namespace zivorev::check
