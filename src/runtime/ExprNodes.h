#pragma once
// Nodes that compute values: literals, variable reads, operators and post-increment.
#include "Node.h"

#include <string>

namespace zivorev {

class NumberNode : public Node {
  public:
    explicit NumberNode(std::string value);
    Value eval(Context&) override { return literal; }
    void dump(std::ostream& out, int indent) const override;

    std::string value;
    bool isFloat;

  private:
    Value literal;
};

class StringNode : public Node {
  public:
    explicit StringNode(std::string value);
    Value eval(Context&) override { return literal; }
    void dump(std::ostream& out, int indent) const override;

    std::string value;

  private:
    Value literal;
};

class BoolNode : public Node {
  public:
    explicit BoolNode(bool value) : value(value) {}
    Value eval(Context&) override { return Value::ofBool(value); }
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

class BinOpNode : public Node {
  public:
    BinOpNode(char op, NodePtr left, NodePtr right);
    Value eval(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override;

    char op;
    NodePtr left;
    NodePtr right;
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
    Value eval(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override;

    Symbol name;
};

// The operator table: what `op` does to two evaluated operands.
Value applyBinary(char op, Value l, Value r);

} // namespace zivorev
