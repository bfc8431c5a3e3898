#pragma once
// Nodes that compute values: literals, variable reads, operators and post-increment.
#include "Node.h"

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
    explicit VarAccessNode(Symbol name) : name(name) {}
    Value eval(Context& ctx) override { return ctx.readVar(name); }
    void dump(std::ostream& out, int indent) const override;

    Symbol name;
};

// An operand that can be read in place, without evaluating a subtree or copying a value: a
// variable or a literal. Two such reads may be held by reference together, since nothing can run
// between them.
struct DirectRead {
    const Value* literal = nullptr;
    Symbol variable = 0;
    bool isVariable = false;

    static DirectRead of(const Node* n);
    bool usable() const { return literal || isVariable; }
    const Value& read(Context& ctx) const { return literal ? *literal : ctx.readVar(variable); }
};

class BinOpNode : public Node {
public:
    BinOpNode(char op, NodePtr left, NodePtr right);
    // The node for `op`, specialised for that operator and for which operands can be read in
    // place; "&", "|" and unknown characters get the plain node.
    static std::unique_ptr<BinOpNode> make(char op, NodePtr left, NodePtr right);
    Value eval(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override;

    char op;
    NodePtr left;
    NodePtr right;

    // Which operands are read in place.
    enum class Shape : uint8_t { Evaluated, LeftDirect, RightDirect, BothDirect };

protected:
    static Shape shapeOf(const Node* left, const Node* right);
    DirectRead directLeft, directRight;
};

class UnaryOpNode : public Node {
public:
    UnaryOpNode(std::string op, NodePtr operand);
    Value eval(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override;

    std::string op;
    NodePtr operand;
};

class PostIncNode : public Node {
public:
    explicit PostIncNode(Symbol name) : name(name) {}
    // The value before the increment is always typed "int".
    Value eval(Context& ctx) override { return Value::ofInt(Type::Int, increment(ctx)); }
    void exec(Context& ctx) override { increment(ctx); }
    void dump(std::ostream& out, int indent) const override;

    Symbol name;

private:
    int32_t increment(Context& ctx);
};

// The operator table: what `op` does to two evaluated operands.
Value applyBinary(char op, Value l, const Value& r);

} // namespace zivorev
