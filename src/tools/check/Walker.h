#pragma once
// A light walk over one file's tokens that follows the statement and expression grammar, without
// building a tree, and tells the program what each statement does: declarations, definitions,
// calls, reads, writes, loops, returns, and the shapes of the values that operators combine.
// It runs only over files the interpreter's parser has accepted.
#include "Program.h"
#include "Shape.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace zivorev::check {

class Walker {
public:
    Walker(Program& program, Source& file, bool included)
        : program(program), file(file), toks(file.tokens.tokens), included(included) {}

    // Walks the whole file; false when it met something it does not follow (then nothing is
    // certain about the rest).
    bool run();

private:
    struct Write {
        std::string_view name;
        int32_t line;
        const char* what; // "assigns to", "increments", "loops over"
    };
    // A function body being walked: what it declares and what it writes.
    struct Frame {
        std::string_view name;
        std::vector<std::string_view> declared;
        std::vector<Write> writes;
        std::vector<std::string_view> calls; // the user functions the body calls
    };
    // A loop being walked, for the one that reads console input without ever testing for its end.
    struct Loop {
        explicit Loop(int32_t line) : line(line) {}
        int32_t line;
        bool forever = false;                 // while (true), or for without a condition
        std::vector<std::string_view> tested; // the names its condition reads
        std::vector<std::string_view> fed;    // the names it stores input() in
        bool reads = false;                   // calls input()
        bool handsOn = false;    // passes input() straight to a call: what it tests is unknown
        bool testsEmpty = false; // compares something with ""
    };
    struct PendingCall {
        std::string_view name;
        size_t args;
        int32_t line;
    };

    bool checking() const { return program.phase == Phase::Check; }
    // Checks that rely on knowing every declaration and definition of the script.
    bool whole() const { return checking() && program.complete; }
    // Code that runs when its statement runs: not dropped by an inclusion.
    bool live() const { return dropped == 0; }

    const Token& cur() const { return toks[pos]; }
    TokenType type() const { return toks[pos].type; }
    TokenType nextType() const {
        return pos + 1 < toks.size() ? toks[pos + 1].type : TokenType::EndOfFile;
    }
    void step() {
        if (pos + 1 < toks.size()) ++pos;
    }
    void expect(TokenType t);
    std::string_view take(TokenType t);

    void statement();
    void block();
    void includeStatement();
    void globalDeclaration();
    void typedStatement();
    void functionDefinition(std::string_view name, int32_t line);
    void returnStatement();
    void whileStatement();
    void forStatement();
    void ifStatement();
    void identifierStatement();
    void dropping(const char* what, std::string_view name, int32_t line);

    Shape logicalOr();
    Shape logicalAnd();
    Shape comparison();
    Shape additive();
    Shape multiplication();
    Shape primary();
    size_t arguments();

    Shape arithmetic(const Token& op, const Shape& left, const Shape& right);
    void compare(const Token& op, const Shape& left, const Shape& right);
    void conversion(const Token& op, std::string_view opText, const Shape& value, Conversion c);
    Shape call(std::string_view name, size_t args, int32_t line);
    Shape read(std::string_view name, int32_t line);
    void declare(std::string_view name, Ty type, const Shape& value, bool global);
    void write(std::string_view name, const Shape& value, int32_t line, const char* what);
    void increment(std::string_view name, const Token& op);
    void array(std::string_view name, int32_t line);
    void index(const Shape& value, const Token& at);
    void endFrame(const Frame& frame);
    void endLoop();
    void flushCalls();
    std::string definedWhere(std::string_view name) const;
    void enter();

    Program& program;
    Source& file;
    const std::vector<Token>& toks;
    const bool included;
    size_t pos = 0;
    size_t depth = 0;
    int dropped = 0; // > 0 inside a statement the inclusion drops
    bool inForHeader = false;
    std::vector<Frame> frames;
    std::vector<PendingCall> pending; // top-level calls of the current top-level statement
    std::vector<Loop> loops;          // of the function body (or top level) being walked
    size_t argumentDepth = 0;         // > 0 inside the arguments of a call
    size_t conditionOf = 0;           // 1 + the index of the loop whose condition is being read
};

} // namespace zivorev::check
