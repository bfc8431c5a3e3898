#pragma once
// Nodes that order the execution of others. None opens a scope; each stops at once when a
// `return` has been signalled.
#include "IntPlan.h"
#include "LoopKernel.h"
#include "Node.h"
#include "VarNodes.h"

#include <exception>

namespace zivorev {

// Throws the ScriptError for `e` at the place of `statement`.
[[noreturn]] void placeError(const std::exception& e, const Node& statement);

class BlockNode : public Node {
public:
    BlockNode() = default;
    void append(NodePtr statement);
    Value eval(Context& ctx) override {
        run(ctx);
        return Value::voidValue();
    }
    void exec(Context& ctx) override { run(ctx); }
    // Runs the statements in order until one signals `return`. An error leaving a statement is
    // placed at that statement.
    void run(Context& ctx) {
        const NodePtr* s = statements.data();
        try {
            for (const NodePtr* const end = s + statements.size(); s != end; ++s) {
                (*s)->exec(ctx);
                if (ctx.returning) return;
            }
        } catch (const std::exception& e) {
            placeError(e, **s);
        }
    }
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override;

    NodeList statements;
};

// A condition answered without a call to its node where it can be: `a < b` or `a > b` over a
// variable and a variable or literal, or such a one plus or minus a literal, in place, any other
// integer expression by its plan, while the values they read are plain integers, and a lone
// variable by its truth; anything else asks the condition's node.
struct Condition {
    static Condition of(const Node* condition);
    bool passes(Node& condition, Context& ctx) const {
        int32_t a, b;
        if (left && left->plainInt(a) && right->plainInt(b)) {
            b = int32_t(uint32_t(b) + offset); // wraps, as `+` and `-` do
            return less ? a < b : a > b;
        }
        if (plan && plan->run(a)) return plan->comparison && a != 0; // no integer is "true"
        if (flag) return Context::readVar(*flag).isTrue();
        return condition.test(ctx);
    }
    // What a loop can know of its condition before it starts, to answer it the quickest way.
    enum class Shape : uint8_t { Any, Literal, Flag };
    Shape shape() const { return literal ? Shape::Literal : flag ? Shape::Flag : Shape::Any; }
    // passes(), for a condition of that shape: a comparison with a literal tried first, a lone
    // variable read at once; passes() alone stays the quicker for two variables.
    template <Shape S> bool passesAs(Node& condition, Context& ctx) const {
        int32_t a;
        if constexpr (S == Shape::Literal) {
            if (left->plainInt(a)) return (a ^ flip) < bound;
        } else if constexpr (S == Shape::Flag) {
            return Context::readVar(*flag).isTrue();
        }
        return passes(condition, ctx);
    }

    const Value* left = nullptr;
    const Value* right = nullptr;
    uint32_t offset = 0; // `a < b + k`, `a < b - k` with a literal k
    bool less = true;
    // Where `right` is an integer literal: `b + k` computed once, its bits flipped for `>`, so that
    // `(a ^ flip) < bound` answers the comparison (flipping every bit turns `>` into `<`).
    bool literal = false;
    int32_t flip = 0;
    int32_t bound = 0;
    const IntPlan* plan = nullptr;
    const Binding* flag = nullptr; // a condition that is one variable
};

class IfNode;

// A loop body that holds an assignment, a `++`, a `set`, a declaration or an `if`, run by the loop
// itself as one flat list of steps: those statements run their code in place, without a virtual
// call, and an `if` / `else if` chain is a test of each clause's condition that jumps past its
// block when it fails, its blocks' statements laid out in line. Anything else runs by its node.
// Each step places its errors as the block holding it would: at its statement, or for a
// condition at its `if` or `else if` clause. Only statements run by their node can signal
// `return` (a call in an expression takes its own return before it ends).
class LoopBody {
public:
    explicit LoopBody(const BlockNode& block);
    LoopBody(const LoopBody&) = delete; // the steps point at each other
    LoopBody& operator=(const LoopBody&) = delete;
    bool inPlace() const { return !steps.empty(); }
    void run(Context& ctx) const; // inlined into the loops
    // A body of assignments, `++` and statements run by their node, run one after the other
    // without following links, which is quicker for such a body.
    struct Straight {
        const LoopBody& body;
        void run(Context& ctx) const;
    };
    bool isStraight() const { return straight; }

private:
    struct Step {
        // A test is a Branch, or where its condition compares a variable with a literal or
        // with another variable, a BranchConst or a BranchVars, which try that first, or where
        // it is any other integer expression, a BranchPlan, which runs its plan first.
        enum Kind : uint8_t {
            Run,
            Assign,
            Increment,
            Declare,
            Set,
            Branch,
            BranchConst,
            BranchVars,
            BranchPlan
        };
        Kind kind;
        Node* node;            // the statement, or a test's condition
        const Step* next;      // null at the end of the body
        const Step* otherwise; // a test's step when its condition fails
        Condition test;        // a test's
        const Node* at;        // where an error of the step is placed
    };
    // The steps as laid out, with `next` and `otherwise` as indices; a link still waiting for the
    // step it goes to is pending, as a step and whether it is its `otherwise`.
    struct Layout {
        using Pending = std::vector<std::pair<uint32_t, bool>>;
        std::vector<Step> steps;
        std::vector<std::pair<uint32_t, uint32_t>> links;
        uint32_t add(Pending& pending, Step::Kind kind, Node* node, const Condition* test,
                     const Node* at);
    };
    static void layOut(Layout& out, Layout::Pending& pending, const BlockNode& block,
                       uint32_t nesting);
    static void layOutIf(Layout& out, Layout::Pending& pending, const IfNode& branch,
                         uint32_t nesting);
    std::vector<Step> steps; // empty where every statement is run by its node
    bool straight = false;
};

class IfNode : public StatementNode {
public:
    // `elseBranch` is empty, a block, or the IfNode of an else-if clause.
    IfNode(NodePtr condition, Owned<BlockNode> thenBlock, NodePtr elseBranch);
    void exec(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override {
        release(condition, out);
        release(thenBlock, out);
        release(elseBranch, out);
    }

    NodePtr condition;
    Owned<BlockNode> thenBlock;
    NodePtr elseBranch;

private:
    friend class LoopBody;
    // An else-if clause of the chain, answered here without a call to its IfNode; an error in its
    // condition is placed at the clause's own line.
    struct Clause {
        Condition test;
        Node* condition;
        BlockNode* block;
        const Node* at;
    };
    // What runs when no clause of `chain` passes: the final else block, or an else-if clause
    // still to be run as a statement of its own (an IfNode whose chain another one took).
    void resetChain();
    [[gnu::noinline]] void runChain(Context& ctx);
    [[gnu::noinline]] void runRest(Context& ctx);

    Condition test;
    std::vector<Clause> chain;
    BlockNode* elseBlock = nullptr;
    Node* elseIf = nullptr;
};

class WhileNode : public StatementNode {
public:
    WhileNode(NodePtr condition, Owned<BlockNode> body);
    void exec(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override {
        release(condition, out);
        release(body, out);
    }

    NodePtr condition;
    Owned<BlockNode> body;

private:
    Condition counting;
    LoopBody steps;
    std::unique_ptr<LoopKernel> kernel; // null unless the loop is only arithmetic
    template <typename Body> void repeat(Body& body, Context& ctx);
    template <Condition::Shape S, typename Body> void repeatWith(Body& body, Context& ctx);
};

class ForNode : public StatementNode {
public:
    ForNode(NodePtr init, NodePtr condition, NodePtr update, Owned<BlockNode> body);
    void exec(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override {
        release(init, out);
        release(condition, out);
        release(update, out);
        release(body, out);
    }

    NodePtr init; // possibly empty
    NodePtr condition;
    NodePtr update; // possibly empty
    Owned<BlockNode> body;

private:
    // A counting loop's condition, and its update (`i++`, `i = i + k`) run in place while the
    // values it reads are plain integers; anything else runs the nodes.
    Condition counting;
    Value* counter = nullptr;
    const Value* step = nullptr; // null: one
    LoopBody steps;
    std::unique_ptr<LoopKernel> kernel; // null unless the loop is only arithmetic
    template <typename Body> void repeat(Body& body, Context& ctx);
    template <Condition::Shape S, typename Body> void repeatWith(Body& body, Context& ctx);
};

// `using <module>;` is accepted and does nothing.
class UsingNode : public Node {
public:
    explicit UsingNode(std::string moduleName) : moduleName(std::move(moduleName)) {}
    Value eval(Context&) override { return Value::voidValue(); }
    void dump(std::ostream& out, int indent) const override;

    std::string moduleName;
};

} // namespace zivorev
