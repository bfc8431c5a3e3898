#include "Function.h"

#include "runtime/ControlNodes.h"
#include "runtime/Error.h"
#include "runtime/Sandbox.h"
#include "runtime/Stack.h"

#include <algorithm>

namespace zivorev {

FuncDefNode::FuncDefNode(std::string rt, Symbol name, std::vector<FuncParam> ps,
                         std::shared_ptr<BlockNode> b)
    : returnType(std::move(rt)), name(name), params(std::move(ps)), body(std::move(b)) {}

void FuncDefNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "FuncDefNode " << returnType << ' ' << symbolName(name) << '(';
    for (size_t i = 0; i < params.size(); ++i)
        out << (i ? ", " : "") << params[i].type << ' ' << params[i].name;
    out << ")\n";
    body->dump(out, indent + 1);
}

ReturnNode::ReturnNode(NodePtr e) : expr(std::move(e)) {
    if (expr) depth = 1 + expr->depth;
}

void ReturnNode::exec(Context& ctx) {
    Value v = expr ? expr->eval(ctx) : Value::voidValue();
    ctx.returned.value = std::move(v);
    ctx.returning = true;
}

void ReturnNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "ReturnNode\n";
    if (expr) expr->dump(out, indent + 1);
}

FuncCallNode::FuncCallNode(Symbol name, NodeList a)
    : name(name), args(std::move(a)), builtin(findBuiltin(symbolName(name), args.size())) {
    for (const auto& arg : args)
        depth = std::max(depth, arg->depth + 1);
}

Value FuncCallNode::eval(Context& ctx) {
    if (builtin) {
        // Built-ins evaluate their arguments, which may nest further calls without end.
        checkStack();
        return builtin(args, ctx);
    }
    return callUser(ctx);
}

Value FuncCallNode::callUser(Context& ctx) {
    FuncDefNode* fn = ctx.findFunc(name);
    if (!fn) throw RuntimeError("Runtime Error: Function '" + symbolName(name) + "' not found!");
    const size_t n = args.size();
    if (n != fn->params.size())
        throw RuntimeError("Args count mismatch for '" + symbolName(name) + "'");
    checkStack();
    countStep();

    // Arguments are evaluated in the caller's scope, each before the next, and none is visible
    // to the others.
    Context scope(ctx);
    for (size_t i = 0; i < n; ++i)
        scope.addArgument(args[i]->eval(ctx));
    for (size_t i = 0; i < n; ++i)
        scope.nameArgument(i, fn->params[i].symbol, fn->params[i].typeName);
    const Node* caller = currentStatement;
    fn->body->run(scope);
    currentStatement = caller;
    if (scope.returning) return std::move(scope.returned.value);
    return Value::voidValue();
}

void FuncCallNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "FuncCallNode " << symbolName(name) << (builtin ? " builtin" : "") << '\n';
    for (const auto& a : args)
        a->dump(out, indent + 1);
}

} // namespace zivorev
