#pragma once
// A walk over one file's syntax trees, each top-level statement as soon as the interpreter's
// parser has made it, that tells the program what each statement does: declarations, definitions,
// calls, reads, writes, loops, returns, and the shapes of the values that operators combine.
// It runs only over files the parser has accepted.
//
// What a file declares and defines is gathered once, by the parse that loads it (see Gathered);
// the check phase of each program walks the file again.
#include "Gathered.h"
#include "Program.h"
#include "Shape.h"
#include "StatementReader.h"

#include "runtime/SyntaxTree.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace zivorev::check {

class Walker {
public:
    // The walk of `file` for `program`: in the gather phase, what was gathered when the file was
    // loaded; in the check phase, the file's trees.
    Walker(Program& program, Source& file, bool included)
        : program(&program), file(&file), facts(program.facts), included(included) {}
    // Gathers what a file declares and defines into `into`, from the statements `reader` reads.
    Walker(Gathered& into, const StatementReader& reader)
        : record(&into), facts(into.facts), included(false), reader(&reader) {}

    // Walks the whole file; false when it met something it does not follow (then nothing is
    // certain about the rest).
    bool run();
    // One top-level statement of the file being gathered.
    void gather(const syntax::Node& statement);

private:
    struct Write {
        std::string_view name;
        uint64_t at;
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
        explicit Loop(uint64_t at) : at(at) {}
        uint64_t at;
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
        uint64_t at;
    };

    bool checking() const { return record == nullptr; }
    // Checks that rely on knowing every declaration and definition of the script.
    bool whole() const { return checking() && program->complete; }
    // Code that runs when its statement runs: not dropped by an inclusion.
    bool live() const { return dropped == 0; }

    // The tree keeps no punctuation, operators or type tokens that are no types: those are read
    // from the statement's tokens, `after` places past the one where `node` starts.
    const Token& tokenOf(uint64_t offset, size_t after = 0) const;
    const Token& tokenOf(const syntax::Node& node, size_t after = 0) const {
        return tokenOf(node.offset, after);
    }
    // Where the operator token of a binary operation or of an increment starts.
    uint64_t operatorAt(const syntax::Node& node) const;
    uint64_t offsetOf(const Token& t) const { return reader->offsetOf(t); }
    // A name to keep beyond the tree it was read from.
    std::string_view keep(std::string_view name);
    NameFacts& factsOf(std::string_view name);

    void statement(const syntax::Node& node);
    void block(const syntax::BlockNode& block);
    void globalDeclaration(const syntax::VarDeclNode& node);
    void functionDefinition(const syntax::FuncDefNode& def);
    void returnStatement(const syntax::ReturnNode& node);
    void whileStatement(const syntax::WhileNode& node);
    void forStatement(const syntax::ForNode& node);
    void ifStatement(const syntax::IfNode& node);
    void arraySet(const syntax::ArraySetNode& node);
    void dropping(const syntax::Node& node, const char* what, std::string_view name);

    Shape expression(const syntax::Node& node);
    Shape binary(const syntax::BinOpNode& node);
    size_t arguments(const syntax::NodeList& args);

    Shape arithmetic(const syntax::Node& op, const Shape& left, const Shape& right);
    void compare(const syntax::BinOpNode& op, const Shape& left, const Shape& right);
    // `eitherWay`: stoi or stod, whichever the operands' types pick.
    void conversion(const syntax::Node& op, bool eitherWay, const Shape& value, Conversion c);
    Shape call(std::string_view name, size_t args, uint64_t at);
    Shape read(std::string_view name, uint64_t at);
    void declare(std::string_view name, Ty type, const Shape& value, bool global);
    void write(std::string_view name, const Shape& value, uint64_t at, const char* what);
    void increment(const syntax::PostIncNode& node);
    void array(std::string_view name, uint64_t at);
    void index(const Shape& value, const syntax::Node& indexNode, const syntax::Node& access,
               std::string_view name);
    // Records a value stored under a name, in the gather phase.
    void store(NameFacts& known, const Shape& value);
    void joined(const syntax::Node& op, const Shape& text, const Shape& number);
    void division(const syntax::Node& op, const Shape& divisor);
    void endFrame(const Frame& frame);
    void endLoop();
    void flushCalls();
    std::string definedWhere(std::string_view name) const;

    bool takeGathered();

    Program* const program = nullptr; // the checks' program
    Source* const file = nullptr;     // the file checked
    Gathered* const record = nullptr; // or where the gathering goes
    ProgramFacts& facts;              // the program's, or the record's
    const bool included;
    std::optional<StatementReader> own;      // over the file checked
    const StatementReader* reader = nullptr; // over the file walked, for its tokens
    const StackGuard stack;                  // of the thread walking, against deep trees
    size_t depth = 0;
    int dropped = 0; // > 0 inside a statement the inclusion drops
    bool inForHeader = false;
    std::vector<Frame> frames;
    std::vector<PendingCall> pending; // top-level calls of the current top-level statement
    std::vector<Loop> loops;          // of the function body (or top level) being walked
    size_t argumentDepth = 0;         // > 0 inside the arguments of a call
    size_t conditionOf = 0;           // 1 + the index of the loop whose condition is being read
    std::vector<const syntax::BinOpNode*> chains; // operators being walked by binary()
};

} // namespace zivorev::check
