#pragma once
// The syntax tree: a node is at once the parsed record and the code that runs it.
#include "Context.h"
#include "Value.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

namespace zivorev {

class Node {
public:
    virtual ~Node() = default;
    virtual Value eval(Context& ctx) = 0;
    // Runs the node for its effect only; statements override it to skip building a result.
    virtual void exec(Context& ctx) { eval(ctx); }
    // The truth test of eval's result; comparisons answer it without building a Value.
    virtual bool test(Context& ctx) { return eval(ctx).isTrue(); }
    // Prints the subtree, one node per line, for parser tests and debugging.
    virtual void dump(std::ostream& out, int indent) const = 0;

    // Where a statement stands, for error reports; set by the parser on statements only.
    int32_t line = 0;
    uint32_t file = 0;
    // Height of the subtree; the parser bounds it so that evaluating and destroying a tree can
    // never exhaust the stack.
    uint32_t depth = 1;
};

// A node run for its effect: its result is always the void Value.
class StatementNode : public Node {
public:
    Value eval(Context& ctx) final {
        exec(ctx);
        return Value::voidValue();
    }
    void exec(Context& ctx) override = 0;
};

using NodePtr = std::unique_ptr<Node>;
using NodeList = std::vector<NodePtr>;

void dumpIndent(std::ostream& out, int indent);

// The innermost statement being run, for error reports. Blocks set it before each statement and a
// call restores the caller's on return, so when an error is thrown it names the statement that
// raised it, without any handler on the way.
extern const Node* currentStatement;

} // namespace zivorev
