#pragma once
// User-defined functions: definitions, `return`, and the call node through which every call,
// built-in or user-defined, is made.
#include "functions/Builtins.h"
#include "runtime/ControlNodes.h"
#include "runtime/ExprNodes.h"

#include <memory>
#include <string>
#include <vector>

namespace zivorev {

struct FuncParam {
    std::string type;
    std::string name;
    Binding* binding; // `name`'s
    Type kind;        // `type`, as the operators see it
};

class FuncDefNode : public Node {
public:
    FuncDefNode(std::string returnType, Symbol name, std::vector<FuncParam> params,
                std::shared_ptr<BlockNode> body);
    Value eval(Context&) override { return Value::voidValue(); }
    void dump(std::ostream& out, int indent) const override;

    std::string returnType;
    Symbol name;
    std::vector<FuncParam> params;
    std::shared_ptr<BlockNode> body;
};

class ReturnNode : public StatementNode {
public:
    explicit ReturnNode(NodePtr expr);
    void exec(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override { release(expr, out); }

    NodePtr expr; // possibly empty

private:
    DirectRead direct; // `expr` read in place, where it can be
};

class FuncCallNode : public Node {
public:
    // Which built-in row answers the call is fixed here: the table is fixed, and matching needs
    // only the name and the argument count.
    FuncCallNode(Binding& binding, NodeList args);
    Value eval(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override {
        for (auto& a : args)
            release(a, out);
    }

    Binding& binding;
    NodeList args;

private:
    Value callUser(Context& ctx);
    BuiltinFn builtin;
};

} // namespace zivorev
