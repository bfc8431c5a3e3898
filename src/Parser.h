#pragma once
// Recursive-descent parser from tokens to the syntax tree. `run` parses one top-level statement,
// builds and runs it, throws it away, and only then parses the next; function definitions and
// includes take effect while being parsed.
#include "Lexer.h"
#include "runtime/Context.h"
#include "runtime/Error.h"
#include "runtime/Operator.h"
#include "runtime/SyntaxTree.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace zivorev {

class Vm;

class Parser {
public:
    // A parser over the global scope `shared` (an included file's, a prompt's), in the
    // interpreter of that scope.
    Parser(TokenList tokens, Context& shared);
    // A parser that takes its tokens from `lexer` as it goes, over `shared`, and lets go of each
    // top-level statement's tokens once the statement has run. The lexer's text must already
    // have passed Lexer::check.
    Parser(std::unique_ptr<Lexer> lexer, Context& shared);
    ~Parser();

    // Parses and runs statements until the end of the tokens (defined in RunLoop.cpp).
    void run();
    // One statement; a definition in it is registered (see onFunction) and an include run (see
    // onInclude) before it returns.
    syntax::NodePtr statement();
    // A whole expression, as the condition of an `if` takes it.
    syntax::NodePtr logicalOr();
    syntax::NodePtr expression();
    bool atEnd() const { return at(TokenType::EndOfFile); }
    // The current token, for where a failure stands.
    const Token& current() const { return tokens[pos]; }
    // Where `t`, one of this parser's tokens, starts in its text.
    uint64_t offsetOf(const Token& t) const {
        return stream ? stream->offsetOf(t) : tokenOffset(t, *text);
    }

    Context& context;
    std::string currentFile;
    bool isIncluded = false;
    uint32_t fileId = 0; // which source file the tokens came from, for error reports
    // Called for each function definition once it is parsed, in place of registering it in
    // `context` (a checker parses without running).
    std::function<void(const syntax::FuncDefNode&)> onFunction;
    // When set, `include` calls this instead of processInclude.
    std::function<void(std::string name, Context& context, std::string currentFile)> includeHook;

    // The current token, stepped over; a "Syntax Error" when it is not of the kind `expected`.
    Token consume(TokenType expected);
    // Lets go of the tokens before the current one (streaming parsers only); `run` does so before
    // each top-level statement, and so may anyone who parses statement by statement.
    void dropParsed();
    // The tokens held: for a streaming parser, those since the last dropParsed and one beyond.
    const std::vector<Token>& heldTokens() const { return tokens; }

private:
    // The tokens, or for a streaming parser those of the statement being parsed, with at least
    // one beyond the current token until the end. Appending may move them: hold a token by
    // value (they are views) across a step.
    std::vector<Token> tokens;
    uint64_t pos = 0;
    std::shared_ptr<const std::string> text; // what the tokens view, unless they come from `stream`
    std::unique_ptr<Lexer> stream;           // which keeps what its tokens view
    bool streaming = false;                  // until `stream` has handed over EndOfFile
    std::unique_ptr<Vm> vm;                  // runs the statements, made on the first

    bool at(TokenType t) const { return tokens[pos].type == t; }
    // Steps over the current token unless it is the last one, so the cursor never leaves the
    // vector; the following consume then reports the end of input.
    void step() {
        if (pos + 1 < tokens.size()) ++pos;
        if (streaming) fill();
    }
    void fill();
    void endWithEndOfFile();
    // The token `ahead` places after the current one, or the last one held when there is none.
    // By value: looking ahead may move the tokens held.
    Token peek(size_t ahead);
    // Where the offset of the token after the last comparison parsed stands: a comparison
    // operator there chains.
    uint64_t afterComparison = noOffset;
    // What a report of an error at the current token knows: the token before it, and `hint`.
    ErrorContext errorContext(std::string hint = {}) const;
    // The Syntax Error of consume, expecting `expected` at the current token, with `hint`, or the
    // hint that the current token makes certain when `hint` is empty.
    [[noreturn]] void expected(TokenType expected, std::string hint = {});
    // A node of the syntax tree that starts at the token `at`.
    template <typename T, typename... Args> syntax::Owned<T> node(const Token& at, Args&&... args) {
        syntax::Owned<T> n = syntax::make<T>(std::forward<Args>(args)...);
        n->line = at.line;
        n->offset = offsetOf(at);
        return n;
    }
    syntax::NodeList argumentList();
    struct OpToken {
        TokenType token;
        Op op;
    };
    syntax::NodePtr binaryLevel(syntax::NodePtr (Parser::*operand)(),
                                std::initializer_list<OpToken> ops, bool repeat = true);
    syntax::NodePtr bounded(syntax::NodePtr node);
    void enter();
    [[noreturn]] void unexpected();
    void define(const syntax::FuncDefNode& def);

    syntax::NodePtr logicalAnd();
    syntax::NodePtr comparison();
    syntax::NodePtr multiplication();
    syntax::NodePtr primary();
    syntax::Owned<syntax::BlockNode> parseBlock();
    syntax::NodePtr includeStatement();
    syntax::NodePtr usingStatement();
    syntax::NodePtr globalDeclaration();
    syntax::NodePtr typedStatement();
    syntax::NodePtr returnStatement();
    syntax::NodePtr whileStatement();
    syntax::NodePtr forStatement();
    syntax::NodePtr ifStatement();
    syntax::NodePtr printStatement();
    syntax::NodePtr vokStatement();
    syntax::NodePtr arrayDeclaration();
    syntax::NodePtr arraySet();
    syntax::NodePtr identifierStatement();
    std::string unknownStatementHint();
};

} // namespace zivorev
