#pragma once
// The lines of an error report after the message and its "at line" line: the file, the source
// line, a caret under the offending token where it is known, and a hint in words. The error
// carries its place as an offset into the file, which is read again to show it.
#include <cstdint>
#include <string>

namespace zivorev {

struct ScriptError;

// For `error`, in the source file it names (see sourceFile()); empty when the file cannot be read
// again. With `colour`, the caret and the hint are highlighted.
std::string errorDetails(const ScriptError& error, bool colour);

// The same for an error in `text`, which the report calls `path`: for text that has no file to
// read again, as the prompt's entries.
std::string errorDetailsIn(const ScriptError& error, const std::string& path,
                           const std::string& text, bool colour);

// Colour only for a terminal, and only while NO_COLOR is not set.
bool colourErrors();

} // namespace zivorev
