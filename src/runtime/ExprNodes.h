#pragma once
// Nodes that compute values: literals, variable reads, operators and post-increment.
#include "IntPlan.h"
#include "Node.h"
#include "Operator.h"

#include <string>

namespace zivorev {

// A literal's Value is built once, when it is parsed.
class LiteralNode : public Node {
public:
    Value eval(Context&) override { return literal; }
    const Value& constant() const { return literal; }

protected:
    explicit LiteralNode(Value v) : literal(std::move(v)) {}
    Value literal;
};

class NumberNode : public LiteralNode {
public:
    explicit NumberNode(std::string value);
    void dump(std::ostream& out, int indent) const override;

    std::string value;
    bool isFloat;
};

class StringNode : public LiteralNode {
public:
    explicit StringNode(std::string value);
    void dump(std::ostream& out, int indent) const override;

    std::string value;
};

class BoolNode : public LiteralNode {
public:
    explicit BoolNode(bool value) : LiteralNode(Value::ofBool(value)), value(value) {}
    void dump(std::ostream& out, int indent) const override;

    bool value;
};

class VarAccessNode : public Node {
public:
    explicit VarAccessNode(Binding& binding) : binding(binding) {}
    Value eval(Context&) override { return Context::readVar(binding); }
    bool test(Context&) override { return Context::readVar(binding).isTrue(); }
    void dump(std::ostream& out, int indent) const override;

    Binding& binding;
};

// An operand that can be read in place, without evaluating a subtree or copying a value: a
// variable or a literal. Two such reads may be held by reference together, since nothing can run
// between them.
struct DirectRead {
    const Value* slot = nullptr;       // the literal's value or the variable's binding
    const Binding* variable = nullptr; // null for a literal

    static DirectRead of(const Node* n);
    bool usable() const { return slot != nullptr; }
    // The value in place, absent when the variable is not defined.
    const Value& peek() const { return *slot; }
    const Value& read() const {
        if (slot->isAbsent()) [[unlikely]]
            Context::missingVar(variable->name);
        return *slot;
    }
};

// A binary operator; make() builds the node specialised for the operator and for which operands
// can be read in place.
class BinOpNode : public Node {
public:
    static NodePtr make(Op op, NodePtr left, NodePtr right);
    ~BinOpNode() override;
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override {
        release(left, out);
        release(right, out);
    }

    // When a parent's plan takes this operator in.
    void dropPlan() {
        plan.reset();
        usePlan = false;
    }

    Op op;
    NodePtr left;
    NodePtr right;

protected:
    BinOpNode(Op op, NodePtr left, NodePtr right);
    DirectRead directLeft, directRight;
    // The whole subtree as bare integer arithmetic, where it is made of integer operators over
    // variables, integer literals and array reads; null otherwise, and in an operand whose parent
    // took it.
    std::unique_ptr<IntPlan> plan;
    bool usePlan = false; // the plan spans more than this operator

private:
    static NodePtr makeUnplanned(Op op, NodePtr left, NodePtr right);
    void makePlan();
    friend class IntPlan;
};

class NotNode : public Node {
public:
    explicit NotNode(NodePtr operand);
    Value eval(Context& ctx) override { return Value::ofBool(!operand->test(ctx)); }
    bool test(Context& ctx) override { return !operand->test(ctx); }
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override { release(operand, out); }

    NodePtr operand;
};

class PostIncNode : public Node {
public:
    explicit PostIncNode(Binding& binding) : binding(binding) {}
    // The value before the increment is always typed "int".
    Value eval(Context&) override { return Value::ofInt(Type::Int, increment()); }
    void exec(Context&) override { increment(); }
    void dump(std::ostream& out, int indent) const override;

    Binding& binding;

private:
    int32_t increment() {
        int32_t n;
        if (!binding.var.plainInt(n)) [[unlikely]]
            return slowIncrement();
        binding.var.setHeldInt(int32_t(uint32_t(n) + 1u)); // wraps, as `+` does
        return n;
    }
    int32_t slowIncrement();
};

} // namespace zivorev
