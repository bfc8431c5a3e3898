#pragma once
// The syntax tree, specialised as it is built: each node is at once the parsed record and the code
// that runs it, with its names already resolved to bindings and its literals already converted.
#include "Context.h"
#include "Value.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

namespace zivorev {

class Node;

// Frees a whole tree without recursing once per level: a node hands its children over before it
// is deleted, so that the deepest tree the parser accepts is freed in constant stack.
struct NodeDeleter {
    void operator()(Node* node) const noexcept;
    // Makes the calling thread's list of pending nodes. Its first use registers its destructor
    // with the C library, which aborts the process when that finds no memory; a thread that calls
    // this at its start, while there is memory, frees trees without that risk later.
    static void prepare() noexcept;
};
template <typename T> using Owned = std::unique_ptr<T, NodeDeleter>;
using NodePtr = Owned<Node>;
using NodeList = std::vector<NodePtr>;

template <typename T, typename... Args> Owned<T> makeNode(Args&&... args) {
    return Owned<T>(new T(std::forward<Args>(args)...));
}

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
    // Moves the node's children into `out`, for NodeDeleter.
    virtual void releaseChildren(std::vector<Node*>& out) { (void)out; }

    // Where a statement stands, for error reports; set by the parser on statements only.
    int32_t line = 0;
    uint32_t file = 0;
    // Height of the subtree; the parser bounds it so that evaluating a tree can never exhaust the
    // stack.
    uint32_t depth = 1;

protected:
    template <typename T> static void release(Owned<T>& child, std::vector<Node*>& out) {
        if (!child) return;
        out.push_back(child.get());
        (void)child.release();
    }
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

void dumpIndent(std::ostream& out, int indent);

} // namespace zivorev
