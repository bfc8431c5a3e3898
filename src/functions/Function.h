#pragma once
// User-defined functions: definitions, `return`, and the call nodes through which every call,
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

class ReturnNode : public StatementNode {
public:
    explicit ReturnNode(NodePtr expr);
    void exec(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override { release(expr, out); }
    // The value returned; errors are not yet placed at this statement.
    Value value(Context& ctx) const {
        if (direct.usable()) return direct.read();
        return expr ? expr->eval(ctx) : Value::voidValue();
    }

    NodePtr expr; // possibly empty

private:
    DirectRead direct; // `expr` read in place, where it can be
};

// One statement of a function body, as the call runs it.
struct BodyStep {
    enum class Kind : uint8_t {
        Run,    // any statement: run it, then see whether it signalled `return`
        Guard,  // `if (c) { return e; }` with no else: returns e straight to the call when c holds
        Return, // `return e;`: returns e straight to the call
    };
    Kind kind;
    Node* statement;       // the statement itself, where errors are placed
    Node* condition;       // Guard: the if's condition
    const ReturnNode* ret; // Guard, Return
    Condition test;        // Guard: the condition, answered in place where it can be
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

    // Fixed when the definition is registered.
    uint32_t arity;
    bool distinctParams; // no two parameters share a name
    bool declares;       // the body may declare, at any depth: the call must save marks
    bool frameOnly;      // distinctParams and not declares: the call's frame holds all it hides
    std::vector<Binding*> bindings; // the parameters', in order
    bool guarded; // the body is a guard and a return: `if (c) { return a; } return b;`
    std::vector<BodyStep> steps; // the body, as a call runs it
};

// A call: `make` picks the node that answers it. Which built-in row answers is fixed when the
// call is parsed: the table is fixed, and matching needs only the name and the argument count.
// Every other call goes to the user function the name has when the call runs.
class FuncCallNode : public Node {
public:
    static NodePtr make(Binding& binding, NodeList args);
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override {
        for (auto& a : args)
            release(a, out);
    }

    Binding& binding;
    NodeList args;

protected:
    FuncCallNode(Binding& binding, NodeList args, BuiltinFn builtin);
    BuiltinFn builtin; // null for a user-function call
};

} // namespace zivorev
