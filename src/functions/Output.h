#pragma once
// The script's output: every line goes to standard output whole and at once.
#include <string_view>

namespace zivorev {

// Writes `text` and a newline to standard output, waiting while a non-blocking output is full.
// Throws OutputClosed when the line cannot be written.
void writeLine(std::string_view text);

} // namespace zivorev
