#pragma once
// What the text typed so far is: a command, a statement still going on, statements to run, or an
// expression whose value is to be shown.
#include "Lexer.h"

#include <cstddef>
#include <string_view>

namespace zivorev::repl {

enum class EntryKind {
    Empty,      // only blanks and comments
    Command,    // a line starting with "." (.help, .vars, ...)
    Unfinished, // brackets still open, a string still open, or a statement without its end
    Statements, // ends with ";" or "}": run as a script would run it
    Expression, // a bare expression, with or without ";": its value and type are shown
};

// Follows an entry as its lines come. Each update looks only at the bytes added since the one
// before, so an entry of many lines costs time in proportion to its length, not to its length
// times its line count.
class EntryScanner {
public:
    // `text` is the entry so far: the text of the previous update with whole lines added.
    void update(std::string_view text);
    EntryKind kind() const;
    // True when the last statement of a complete entry is an `if`, which a line starting with
    // `else` may still continue.
    bool awaitsElse() const;
    // True when a complete entry is one expression and its ";" (`x + 3;`), which the language has
    // no statement for: its value is shown as a bare expression's is. `n++;` and a call stay the
    // statements they are, a call's value shown unless it has none.
    bool expressionStatement() const;
    void clear() { *this = EntryScanner(); }

private:
    void lex(std::string_view piece);
    void take(TokenType type);

    size_t scanned = 0; // bytes looked at for strings and comments
    size_t lexed = 0;   // bytes whose tokens have been taken in
    bool blank = true;  // nothing but blanks so far
    bool command = false;
    bool inString = false;
    bool escaped = false; // a backslash in a string, whose next byte it takes
    bool inComment = false;
    bool lexFailed = false;
    size_t count = 0; // tokens taken in
    TokenType first = TokenType::EndOfFile;
    TokenType second = TokenType::EndOfFile;
    TokenType last = TokenType::EndOfFile;
    TokenType statementStart = TokenType::EndOfFile; // first token of the last statement
    bool statementEnded = false;                     // the last token ends a top-level statement
    size_t statements = 0;                           // top-level statements ended
    long depth = 0;                                  // brackets of any kind open
};

// True when `line` starts with the word else.
bool startsWithElse(std::string_view line);

} // namespace zivorev::repl
