#pragma once
// A script's statements as syntax trees, read one top-level statement at a time without running
// anything: definitions are not registered (unless onFunction says what to do with them) and
// includes are not followed. Each tree comes while the reader still holds the tokens it was made
// of; a reader over a lexer lets go of them when the next statement is read. Syntax and lexical
// errors are thrown as the interpreter throws them (a PlacedError at the offending token).
#include "Lexer.h"
#include "runtime/SyntaxTree.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zivorev {

class Interpreter;
class Parser;

class SyntaxReader {
public:
    // Over `lexer`, whose text has passed Lexer::check. The statements are those of the file
    // `file` (for the directory includes are found in); `included` marks what an inclusion drops,
    // as the interpreter's reading of an included file does (syntax::Node::dropped).
    SyntaxReader(Interpreter& interpreter, std::unique_ptr<Lexer> lexer,
                 const std::string& file = {}, bool included = false);
    // Over tokens made already.
    SyntaxReader(Interpreter& interpreter, TokenList tokens, const std::string& file = {},
                 bool included = false);
    ~SyntaxReader();
    SyntaxReader(const SyntaxReader&) = delete;
    SyntaxReader& operator=(const SyntaxReader&) = delete;

    // The next top-level statement; null at the end.
    syntax::NodePtr next();
    // A whole expression, as the condition of an `if` takes it.
    syntax::NodePtr expression();
    bool atEnd() const;
    // Where the reader stands, for the place of a failure.
    const Token& current() const;
    // The current token, stepped over; a "Syntax Error" when it is not of the kind `expected`.
    Token consume(TokenType expected);
    // Where `t`, one of the reader's tokens, starts in its text.
    uint64_t offsetOf(const Token& t) const;
    // The tokens held: those of the statement last read and one beyond (all of them for a reader
    // over tokens made already).
    const std::vector<Token>& tokens() const;

    // Called with each function definition once it is parsed; by default nothing is done.
    std::function<void(const syntax::FuncDefNode&)> onFunction;

private:
    std::unique_ptr<Parser> parser;
};

} // namespace zivorev
