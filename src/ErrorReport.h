#pragma once
// The lines of an error report after the message: where it happened as FILE:LINE:COL (the
// physical line and the byte column editors jump to), the source line, a caret under the offending
// token where it is known, and a hint in words. The error carries its place as an offset into the
// file, which is read again to show it.
#include "runtime/Error.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zivorev {

class SourceFiles;

// For `error`, in the source file of `files` it names, the lines after the message; empty when the
// file cannot be read again. With `colour`, the caret and the hint are highlighted.
std::string errorDetails(const ScriptError& error, const SourceFiles& files, bool colour);

// The same for an error in `text`, which the report calls `path`: for text that has no file to
// read again, as the prompt's entries.
std::string errorDetailsIn(const ScriptError& error, const std::string& path,
                           const std::string& text, bool colour);

// Colour only for a terminal, and only while NO_COLOR is not set.
bool colourErrors();

// Where a report places an error and what it says of the cause, in `text`, the file as read.
struct ErrorPlace {
    uint64_t at;    // a byte of the text, its size at its end, noOffset where unknown
    uint32_t width; // the bytes the caret marks; 0 for a place between two tokens
    std::string hint;
};

// The place and hint of an error with `message`, at `offset` and `width` in `text`, with the
// `hint` (else that of `context`) and `context` it came with. With `numbers`, a token the parser
// expected is named with its number as the message shows it, for the interpreter's report, where
// the message stands above.
ErrorPlace placeError(const std::string& message, uint64_t offset, uint32_t width,
                      const std::string& hint, const ErrorContext& context, const std::string& text,
                      bool numbers);

// `text` with every byte that does not print written as \xNN (a tab stays, a line break is \n):
// no raw control byte reaches a terminal from a report.
std::string printable(std::string_view text);

} // namespace zivorev
