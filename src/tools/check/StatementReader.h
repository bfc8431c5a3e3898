#pragma once
// One file's statements as the interpreter's parser makes them, a top-level statement at a time:
// each tree comes while the parser still holds the tokens it was made of, and those go when the
// next statement is read. Nothing is registered or run, and includes are not followed.
#include "Interpreter.h"
#include "Lexer.h"
#include "SyntaxReader.h"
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
    const Token& current() const { return reader.current(); }

    // The tokens of the statement last read, for what its tree does not keep (the operator
    // between two operands, a parameter's type token). `at` gives the index of the token that
    // starts at `offset` (a node's or a parameter's), or one past the last when none does; `token`
    // is null past the last.
    size_t at(uint64_t offset) const;
    // Where `t`, a token of the statement last read or the parser's current one, starts.
    uint64_t offsetOf(const Token& t) const { return reader.offsetOf(t); }
    const Token* token(size_t index) const {
        const std::vector<Token>& held = reader.tokens();
        return index < held.size() ? &held[index] : nullptr;
    }

private:
    Interpreter interpreter; // the reader wants one; nothing is ever defined in it
    SyntaxReader reader;
};

} // namespace zivorev::check
