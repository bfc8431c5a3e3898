#pragma once
// Recursive-descent parser. `run` parses one top-level statement, runs it, throws it away, and
// only then parses the next; function definitions and includes take effect while being parsed.
#include "Lexer.h"
#include "runtime/Context.h"
#include "runtime/Node.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace zivorev {

class BlockNode;

class Parser {
public:
    explicit Parser(std::vector<Token> tokens);

    void run();
    NodePtr statement();
    std::unique_ptr<BlockNode> parseBlock();
    void processUsing(const std::string& name, Context& context);

    std::vector<Token> tokens;
    uint64_t pos = 0;
    Context context;
    std::string currentFile;
    bool isIncluded = false;
    uint32_t fileId = 0; // which source file the tokens came from, for error reports

    // The current token, stepped over; a "Syntax Error" when it is not of the kind `expected`.
    // The reference stays valid: the token vector does not change while it is parsed.
    const Token& consume(TokenType expected);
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
    }
    NodeList argumentList();
    NodePtr binaryLevel(NodePtr (Parser::*operand)(), std::initializer_list<TokenType> ops,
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

// The directory part of `path`, ending with its separator; "./" when there is none.
std::string getDirectory(const std::string& path);

// Runs the script `name` as a library of declarations in a copy of `context`, then copies the
// result back. Throws "Include Error: ..." when it cannot be found or forms a cycle.
void processInclude(std::string name, Context& context, std::string currentFile);

// Reads the whole file; false when it cannot be opened (a directory counts as unopenable).
bool readWholeFile(const std::string& path, std::string& text);

// Paths of the files whose statements are running, for error reports; 0 is the main script.
uint32_t registerSourceFile(const std::string& path);
const std::string& sourceFile(uint32_t id);

} // namespace zivorev

namespace zivorev {
// Resets the per-run records (source files, include chain) for a run of the script `path`.
void beginMainScript(const std::string& path);
} // namespace zivorev
