#pragma once
// Nodes that declare and change variables and arrays.
#include "ExprNodes.h"

#include <string>

namespace zivorev {

// What the two declarations share: the declared type name, the variable and its initialiser.
class DeclarationNode : public StatementNode {
public:
    DeclarationNode(std::string type, Symbol name, NodePtr expr);

    std::string type;
    Symbol name;
    NodePtr expr;

protected:
    void dumpAs(std::ostream& out, int indent, const char* className) const;
    Type declared; // `type` as the operators see it
};

class VarDeclNode : public DeclarationNode {
public:
    using DeclarationNode::DeclarationNode;
    void exec(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override { dumpAs(out, indent, "VarDeclNode"); }
};

// Evaluates its initialiser in the current scope and defines the variable in the outermost one.
class GlobalVarDeclNode : public DeclarationNode {
public:
    using DeclarationNode::DeclarationNode;
    void exec(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override {
        dumpAs(out, indent, "GlobalVarDeclNode");
    }
};

class VarAssignNode : public StatementNode {
public:
    VarAssignNode(Symbol name, NodePtr expr);
    void exec(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override;

    Symbol name;
    NodePtr expr;
};

class ArrayDeclNode : public StatementNode {
public:
    ArrayDeclNode(Symbol name, int32_t size) : name(name), size(size) {}
    void exec(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override;

    Symbol name;
    int32_t size;
};

class ArraySetNode : public StatementNode {
public:
    ArraySetNode(Symbol name, NodePtr index, NodePtr expr);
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
