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

} // namespace zivorev::repl
