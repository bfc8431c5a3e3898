#include "Function.h"

#include "runtime/Error.h"
#include "runtime/Sandbox.h"
#include "runtime/Stack.h"

#include <algorithm>
#include <utility>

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

ReturnNode::ReturnNode(NodePtr e) : expr(std::move(e)), direct(DirectRead::of(expr.get())) {
    if (expr) depth = 1 + expr->depth;
}

void ReturnNode::exec(Context& ctx) {
    if (direct.usable())
        ctx.returned = direct.read();
    else
        ctx.returned = expr ? expr->eval(ctx) : Value::voidValue();
    ctx.returning = true;
}

void ReturnNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "ReturnNode\n";
    if (expr) expr->dump(out, indent + 1);
}

FuncCallNode::FuncCallNode(Binding& b, NodeList a)
    : binding(b), args(std::move(a)), builtin(findBuiltin(symbolName(b.name), args.size())) {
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

namespace {

[[noreturn, gnu::noinline]] void badCall(const FuncDefNode* fn, Symbol name) {
    if (!fn) throw RuntimeError("Runtime Error: Function '" + symbolName(name) + "' not found!");
    throw RuntimeError("Args count mismatch for '" + symbolName(name) + "'");
}

// Binds the evaluated arguments in order (with two parameters of one name the later replaces the
// earlier), runs the body and takes its result.
inline Value invoke(Context& ctx, const FuncDefNode& fn, Value* argv, size_t n) {
    CallScope scope(ctx);
    for (size_t i = 0; i < n; ++i)
        ctx.defineVar(*fn.params[i].binding, fn.params[i].kind, std::move(argv[i]));
    fn.body->run(ctx);
    if (!ctx.returning) return Value::voidValue();
    ctx.returning = false;
    return std::move(ctx.returned);
}

// Arguments are evaluated in the caller's scope, each before the next, and none is visible to
// the others; a few are held in place.
template <size_t... I>
Value callWith(Context& ctx, const FuncDefNode& fn, const NodeList& args,
               std::index_sequence<I...>) {
    Value argv[] = {args[I]->eval(ctx)...}; // a braced list runs in order, building each in place
    return invoke(ctx, fn, argv, sizeof...(I));
}

} // namespace

Value FuncCallNode::callUser(Context& ctx) {
    // The definition stays alive for the whole call: definitions change only while statements
    // are parsed, never while one runs.
    const FuncDefNode* fn = binding.function.get();
    const size_t n = args.size();
    if (!fn || n != fn->params.size()) [[unlikely]]
        badCall(fn, binding.name);
    checkStack();
    countStep();
    switch (n) {
    case 0:
        return invoke(ctx, *fn, nullptr, 0);
    case 1: {
        Value only = args[0]->eval(ctx);
        return invoke(ctx, *fn, &only, 1);
    }
    case 2:
        return callWith(ctx, *fn, args, std::make_index_sequence<2>());
    case 3:
        return callWith(ctx, *fn, args, std::make_index_sequence<3>());
    default:
        break;
    }
    std::vector<Value> argv(n);
    for (size_t i = 0; i < n; ++i)
        argv[i] = args[i]->eval(ctx);
    return invoke(ctx, *fn, argv.data(), n);
}

void FuncCallNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "FuncCallNode " << symbolName(binding.name) << (builtin ? " builtin" : "") << '\n';
    for (const auto& a : args)
        a->dump(out, indent + 1);
}

} // namespace zivorev
