#pragma once
// Nodes that order the execution of others. None opens a scope; each stops at once when a
// `return` has been signalled in its scope.
#include "Node.h"
#include "Stack.h"

namespace zivorev {

class BlockNode : public Node {
public:
    BlockNode() = default;
    void append(NodePtr statement);
    Value eval(Context& ctx) override {
        run(ctx);
        return Value::voidValue();
    }
    // Runs the statements in order until one signals `return`.
    void run(Context& ctx) {
        checkStack();
        for (auto& s : statements) {
            currentStatement = s.get();
            s->exec(ctx);
            if (ctx.returning) return;
        }
    }
    void dump(std::ostream& out, int indent) const override;

    NodeList statements;
};

class IfNode : public StatementNode {
public:
    IfNode(NodePtr condition, NodePtr thenBranch, NodePtr elseBranch);
    void exec(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override;

    NodePtr condition;
    NodePtr thenBranch;
    NodePtr elseBranch; // possibly empty

private:
    BlockNode* thenBlock;
};

class WhileNode : public StatementNode {
public:
    WhileNode(NodePtr condition, NodePtr body);
    void exec(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override;

    NodePtr condition;
    NodePtr body;

private:
    BlockNode* bodyBlock;
};

class ForNode : public StatementNode {
public:
    ForNode(NodePtr init, NodePtr condition, NodePtr update, NodePtr body);
    void exec(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override;

    NodePtr init; // possibly empty
    NodePtr condition;
    NodePtr update; // possibly empty
    NodePtr body;

private:
    BlockNode* bodyBlock;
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
