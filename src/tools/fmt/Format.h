#pragma once
// The formatter: one layout for every script, the layout of the language guide's examples.
//
// Only the white space between tokens changes. The tokens stay the same and in the same order,
// with the same texts (a string literal keeps its bytes as written, raw line breaks included), so a
// formatted script does what it did before; every comment stays, on its own line or after code as
// it was, and where the author left blank lines one is kept.
#include "runtime/Error.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zivorev::fmt {

struct Options {
    int indentWidth = 4; // spaces per level of nesting
};

inline constexpr int maxIndentWidth = 16;

struct Outcome {
    enum class Status {
        Formatted, // `text` holds the formatted script
        Invalid,   // a lexical or syntax error: `message` and `line` say which, as the interpreter
        TooLarge,  // nested so deep that its indentation would take gigabytes
        Internal,  // the layout would have changed the tokens; nothing is to be written
    };
    Status status = Status::Formatted;
    std::string text;
    std::string message;
    int32_t line = 0; // where the lexer or the parser stood when it failed
    // Of a lexical or syntax error: where its token stands, and what the parser knew of it.
    uint64_t offset = noOffset;
    uint32_t width = 0;
    ErrorContext context = {};
};

// Formats one script's text. Parsing recurses once per level of nesting, so call it on a large
// stack (runOnLargeStack in Driver.h), as the interpreter parses.
Outcome formatText(std::string_view text, const Options& options);

} // namespace zivorev::fmt
