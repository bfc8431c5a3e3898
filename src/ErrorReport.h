#pragma once
// The lines of an error report after the message and its "at line" line: the file, the source
// line, a caret under the offending token where it is known, and a hint in words. Positions are
// found again from the file when an error is reported, so running keeps none.
#include <cstdint>
#include <string>

namespace zivorev {

// For the error `message` placed at `line` of source file `file` (see sourceFile()); empty when
// the file cannot be read again. With `colour`, the caret and the hint are highlighted.
// `hint`, where given, says what failed more exactly than the message.
std::string errorDetails(const std::string& message, int32_t line, uint32_t file, bool colour,
                         const std::string& hint = std::string());

// Colour only for a terminal, and only while NO_COLOR is not set.
bool colourErrors();

} // namespace zivorev
