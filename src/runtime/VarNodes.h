#pragma once
// Nodes that declare and change variables and arrays.
#include "ExprNodes.h"

#include <string>

namespace zivorev {

// What the two declarations share: the declared type name, the variable and its initialiser.
class DeclarationNode : public StatementNode {
public:
    DeclarationNode(std::string type, Binding& binding, NodePtr expr);
    void releaseChildren(std::vector<Node*>& out) override { release(expr, out); }

    std::string type;
    Binding& binding;
    NodePtr expr;

protected:
    void dumpAs(std::ostream& out, int indent, const char* className) const;
    Type declared; // `type` as the operators see it
};

class VarDeclNode : public DeclarationNode {
public:
    using DeclarationNode::DeclarationNode;
    void exec(Context& ctx) override { ctx.defineVar(binding, declared, expr->eval(ctx)); }
    void dump(std::ostream& out, int indent) const override { dumpAs(out, indent, "VarDeclNode"); }
};

// Evaluates its initialiser in the current scope and defines the variable in the global one.
class GlobalVarDeclNode : public DeclarationNode {
public:
    using DeclarationNode::DeclarationNode;
    void exec(Context& ctx) override { ctx.defineGlobalVar(binding, declared, expr->eval(ctx)); }
    void dump(std::ostream& out, int indent) const override {
        dumpAs(out, indent, "GlobalVarDeclNode");
    }
};

class VarAssignNode : public StatementNode {
public:
    VarAssignNode(Binding& binding, NodePtr expr);
    void exec(Context& ctx) override { Context::setVar(binding, expr->eval(ctx)); }
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override { release(expr, out); }

    Binding& binding;
    NodePtr expr;
};

class ArrayDeclNode : public StatementNode {
public:
    ArrayDeclNode(Binding& binding, int32_t size) : binding(binding), size(size) {}
    void exec(Context& ctx) override { ctx.defineArray(binding, size_t(size)); }
    void dump(std::ostream& out, int indent) const override;

    Binding& binding;
    int32_t size;
};

class ArraySetNode : public StatementNode {
public:
    ArraySetNode(Binding& binding, NodePtr index, NodePtr expr);
    void exec(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override {
        release(index, out);
        release(expr, out);
    }

    Binding& binding;
    NodePtr index;
    NodePtr expr;

private:
    DirectRead directIndex, directExpr;
};

class ArrayGetNode : public Node {
public:
    ArrayGetNode(Binding& binding, NodePtr index);
    Value eval(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override { release(index, out); }

    Binding& binding;
    NodePtr index;

private:
    DirectRead directIndex;
};

} // namespace zivorev
