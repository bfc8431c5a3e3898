#include "VarNodes.h"

#include "Error.h"
#include "Stack.h"

#include <algorithm>

namespace zivorev {

namespace {

[[noreturn]] void outOfRange(int32_t i, Symbol name, size_t size) {
    throw RuntimeError("Runtime Error: Array index " + std::to_string(i) + " out of range for '" +
                       symbolName(name) + "' (size " + std::to_string(size) + ")");
}

Value& element(Array& a, int32_t i, Symbol name) {
    if (i < 0 || size_t(i) >= a.size()) outOfRange(i, name, a.size());
    return a[size_t(i)];
}

} // namespace

DeclarationNode::DeclarationNode(std::string t, Symbol name, NodePtr e)
    : type(std::move(t)), name(name), expr(std::move(e)), declared(typeFromName(type)) {
    depth = 1 + expr->depth;
}

void DeclarationNode::dumpAs(std::ostream& out, int indent, const char* className) const {
    dumpIndent(out, indent);
    out << className << ' ' << (type.empty() ? "<none>" : type) << ' ' << symbolName(name) << '\n';
    expr->dump(out, indent + 1);
}

void VarDeclNode::exec(Context& ctx) {
    ctx.defineVar(name, declared, expr->eval(ctx));
}

void GlobalVarDeclNode::exec(Context& ctx) {
    Context& outer = ctx.global();
    outer.defineVar(name, declared, expr->eval(ctx));
}

VarAssignNode::VarAssignNode(Symbol name, NodePtr e) : name(name), expr(std::move(e)) {
    depth = 1 + expr->depth;
}

void VarAssignNode::exec(Context& ctx) {
    ctx.setVar(name, expr->eval(ctx));
}

void VarAssignNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "VarAssignNode " << symbolName(name) << '\n';
    expr->dump(out, indent + 1);
}

void ArrayDeclNode::exec(Context& ctx) {
    ctx.defineArray(name, size_t(size));
}

void ArrayDeclNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "ArrayDeclNode " << symbolName(name) << ' ' << size << '\n';
}

ArraySetNode::ArraySetNode(Symbol name, NodePtr i, NodePtr e)
    : name(name), index(std::move(i)), expr(std::move(e)), directIndex(DirectRead::of(index.get())),
      directExpr(DirectRead::of(expr.get())) {
    depth = 1 + std::max(index->depth, expr->depth);
}

void ArraySetNode::exec(Context& ctx) {
    checkStack();
    const int32_t i =
        directIndex.usable() ? directIndex.read(ctx).toInt() : index->eval(ctx).toInt();
    if (directExpr.usable()) {
        const Value& v = directExpr.read(ctx);
        element(ctx.getArray(name), i, name) = v;
    } else {
        Value v = expr->eval(ctx);
        element(ctx.getArray(name), i, name) = std::move(v);
    }
}

void ArraySetNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "ArraySetNode " << symbolName(name) << '\n';
    index->dump(out, indent + 1);
    expr->dump(out, indent + 1);
}

ArrayGetNode::ArrayGetNode(Symbol name, NodePtr i)
    : name(name), index(std::move(i)), directIndex(DirectRead::of(index.get())) {
    depth = 1 + index->depth;
}

Value ArrayGetNode::eval(Context& ctx) {
    checkStack();
    const int32_t i =
        directIndex.usable() ? directIndex.read(ctx).toInt() : index->eval(ctx).toInt();
    return element(ctx.getArray(name), i, name);
}

void ArrayGetNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "ArrayGetNode " << symbolName(name) << '\n';
    index->dump(out, indent + 1);
}

} // namespace zivorev
