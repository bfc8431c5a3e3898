#pragma once
// Recursive-descent parser. `run` parses one top-level statement, runs it, throws it away, and
// only then parses the next; function definitions and includes take effect while being parsed.
// Names are resolved to their bindings in `context` as they are parsed.
#include "Lexer.h"
#include "runtime/Context.h"
#include "runtime/Node.h"
#include "runtime/Operator.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace zivorev {

class BlockNode;

class Parser {
public:
    // A parser with a fresh global scope of its own.
    explicit Parser(TokenList tokens);
    // A parser over the global scope `shared` (an included file's, a prompt's).
    Parser(TokenList tokens, Context& shared);
    // A parser that takes its tokens from `lexer` as it goes, over `shared`, and lets go of each
    // top-level statement's tokens once the statement has run. The lexer's text must already
    // have passed Lexer::check.
    Parser(std::unique_ptr<Lexer> lexer, Context& shared);

    // Parses and runs statements until the end of the tokens (defined in RunLoop.cpp).
    void run();
    NodePtr statement();
    Owned<BlockNode> parseBlock();
    void processUsing(const std::string& name, Context& context);

    // The tokens, or for a streaming parser those of the statement being parsed, with at least
    // one beyond the current token until the end. Appending may move them: hold a token by
    // value (they are views) across a step.
    std::vector<Token> tokens;
    uint64_t pos = 0;

private:
    std::shared_ptr<const std::string> text; // what the tokens view
    std::unique_ptr<Lexer> stream;           // until it has handed over EndOfFile
    bool streamed = false;
    std::unique_ptr<Context> ownContext;

public:
    Context& context;
    std::string currentFile;
    bool isIncluded = false;
    uint32_t fileId = 0; // which source file the tokens came from, for error reports
    // When set, `include` calls this instead of processInclude (a checker parses without running).
    std::function<void(std::string name, Context& context, std::string currentFile)> includeHook;

    // The current token, stepped over; a "Syntax Error" when it is not of the kind `expected`.
    Token consume(TokenType expected);
    NodePtr logicalOr();
    NodePtr logicalAnd();
    NodePtr comparison();
    NodePtr expression();
    NodePtr multiplication();
    NodePtr primary();

private:
    const Token& current() const { return tokens[pos]; }
    bool at(TokenType t) const { return tokens[pos].type == t; }
    // Steps over the current token unless it is the last one, so the cursor never leaves the
    // vector; the following consume then reports the end of input.
    void step() {
        if (pos + 1 < tokens.size()) ++pos;
        if (stream) fill();
    }
    void fill();
    // Lets go of the tokens before the current one (streaming parsers only).
    void dropParsed();
    void endWithEndOfFile();
    Binding& bind(const Token& name) { return context.binding(intern(name.text)); }
    NodeList argumentList();
    struct OpToken {
        TokenType token;
        Op op;
    };
    NodePtr binaryLevel(NodePtr (Parser::*operand)(), std::initializer_list<OpToken> ops,
                        bool repeat = true);
    NodePtr bounded(NodePtr node);
    void enter();
    [[noreturn]] void unexpected();

    NodePtr includeStatement();
    NodePtr usingStatement();
    NodePtr globalDeclaration();
    NodePtr typedStatement();
    NodePtr returnStatement();
    NodePtr whileStatement();
    NodePtr forStatement();
    NodePtr ifStatement();
    NodePtr printStatement();
    NodePtr vokStatement();
    NodePtr arrayDeclaration();
    NodePtr arraySet();
    NodePtr identifierStatement();
};

} // namespace zivorev
