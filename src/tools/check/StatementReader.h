#pragma once
// One file's statements as the interpreter's parser makes them, a top-level statement at a time:
// each tree comes while the parser still holds the tokens it was made of, and those go when the
// next statement is read. Nothing is registered or run, and includes are not followed.
#include "Lexer.h"
#include "Parser.h"
#include "runtime/Context.h"
#include "runtime/SyntaxTree.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zivorev::check {

class StatementReader {
public:
    // Reads from `lexer`, whose text has passed Lexer::check. `included` marks what an inclusion
    // drops, as the parser of an included file does.
    StatementReader(std::unique_ptr<Lexer> lexer, const std::string& currentFile, bool included);

    // The next top-level statement; null at the end of the file. Throws what the parser throws.
    syntax::NodePtr next();
    // Where the parser stands, for the place of a failure.
    const Token& current() const { return parser.current(); }

    // The tokens of the statement last read, for what its tree does not keep (the operator
    // between two operands, a parameter's type token). `at` gives the index of the token that
    // starts at `offset` (a node's or a parameter's), or one past the last when none does; `token`
    // is null past the last.
    size_t at(uint64_t offset) const;
    // Where `t`, a token of the statement last read or the parser's current one, starts.
    uint64_t offsetOf(const Token& t) const { return parser.offsetOf(t); }
    const Token* token(size_t index) const {
        const std::vector<Token>& held = parser.heldTokens();
        return index < held.size() ? &held[index] : nullptr;
    }

private:
    Context scope; // the parser wants one; nothing is ever defined in it
    Parser parser;
};

} // namespace zivorev::check
