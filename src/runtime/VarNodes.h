#pragma once
// Nodes that declare and change variables and arrays.
#include "ExprNodes.h"

#include <string>

namespace zivorev {

class VarDeclNode : public Node {
public:
    VarDeclNode(std::string type, Symbol name, NodePtr expr);
    Value eval(Context& ctx) override {
        exec(ctx);
        return Value::voidValue();
    }
    void exec(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override;

    std::string type;
    Symbol name;
    NodePtr expr;

private:
    Type declared;
};

class GlobalVarDeclNode : public Node {
public:
    GlobalVarDeclNode(std::string type, Symbol name, NodePtr expr);
    Value eval(Context& ctx) override {
        exec(ctx);
        return Value::voidValue();
    }
    void exec(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override;

    std::string type;
    Symbol name;
    NodePtr expr;

private:
    Type declared;
};

class VarAssignNode : public Node {
public:
    VarAssignNode(Symbol name, NodePtr expr);
    Value eval(Context& ctx) override {
        exec(ctx);
        return Value::voidValue();
    }
    void exec(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override;

    Symbol name;
    NodePtr expr;
};

class ArrayDeclNode : public Node {
public:
    ArrayDeclNode(Symbol name, int32_t size) : name(name), size(size) {}
    Value eval(Context& ctx) override {
        exec(ctx);
        return Value::voidValue();
    }
    void exec(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override;

    Symbol name;
    int32_t size;
};

class ArraySetNode : public Node {
public:
    ArraySetNode(Symbol name, NodePtr index, NodePtr expr);
    Value eval(Context& ctx) override {
        exec(ctx);
        return Value::voidValue();
    }
    void exec(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override;

    Symbol name;
    NodePtr index;
    NodePtr expr;

private:
    DirectRead directIndex, directExpr;
};

class ArrayGetNode : public Node {
public:
    ArrayGetNode(Symbol name, NodePtr index);
    Value eval(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override;

    Symbol name;
    NodePtr index;

private:
    DirectRead directIndex;
};

} // namespace zivorev
