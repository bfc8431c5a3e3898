#pragma once
// What the text typed so far is: a command, a statement still going on, statements to run, or an
// expression whose value is to be shown.
#include <string_view>

namespace zivorev::repl {

enum class EntryKind {
    Empty,      // only blanks and comments
    Command,    // a line starting with "." (.help, .vars, ...)
    Unfinished, // brackets still open, a string still open, or a statement without its end
    Statements, // ends with ";" or "}": run as a script would run it
    Expression, // a bare expression, no ";": its value and type are shown
};

EntryKind classify(std::string_view text);

// True when the last statement of a complete entry is an `if`, which a line starting with `else`
// may still continue.
bool awaitsElse(std::string_view text);

// True when `line` starts with the word else.
bool startsWithElse(std::string_view line);

} // namespace zivorev::repl
