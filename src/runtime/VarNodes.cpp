/*
 * Builds the variable and array nodes and carries out the array accesses that their inline fast
 * paths leave over. Constructors look at the child expressions once and keep any plan or direct
 * read found, so that running a node need not inspect its children again. At run time a plan is
 * tried first; when it declines, the index or value is worked out afresh by direct read or full
 * evaluation, and the array access is then bounds-checked.
 */
#include "VarNodes.h"

#include "Error.h"
#include "IntPlan.h"

#include <algorithm>

namespace zivorev {

namespace {

[[noreturn, gnu::noinline]] void outOfRange(int32_t i, Symbol name, size_t size) {
    throw RuntimeError("Runtime Error: Array index " + std::to_string(i) + " out of range for '" +
                       symbolName(name) + "' (size " + std::to_string(size) + ")");
}

// `indexed` also comes here when the binding has no array, so the array is fetched through
// getArray before its size is read.
[[noreturn, gnu::noinline]] void badIndex(const Binding& b, int32_t i) {
    const Array& a = Context::getArray(b);
    outOfRange(i, b.name, a.size());
}

// The array and a checked index into it.
inline Array& indexed(const Binding& b, int32_t i) {
    Array* a = b.array;
    if (!a || i < 0 || size_t(i) >= a->size()) [[unlikely]]
        badIndex(b, i);
    return *a;
}

// An index typed "float" or "string" is not a plain integer even when held as one, so it is
// converted by toIntFor, whose error names "an array index".
int32_t indexOf(const DirectRead& direct, const NodePtr& index, Context& ctx) {
    int32_t i;
    if (direct.usable() && direct.peek().plainInt(i)) return i;
    return direct.usable() ? toIntFor(direct.read(), "an array index")
                           : toIntFor(index->eval(ctx), "an array index");
}

// An integer-valued plan: an array index, a value stored as "int".
const IntPlan* arithmeticPlan(const Node* n) {
    const IntPlan* p = IntPlan::of(n);
    return p && !p->comparison ? p : nullptr;
}

} // namespace

// Members are initialised in the order the class declares them: `declared` reads `type` and `plan`
// reads `expr`, so both must come earlier there.
DeclarationNode::DeclarationNode(std::string t, Binding& b, NodePtr e)
    : type(std::move(t)), binding(b), expr(std::move(e)), declared(typeFromName(type)),
      plan(IntPlan::of(expr.get())) {
    depth = 1 + expr->depth;
}

void DeclarationNode::dumpAs(std::ostream& out, int indent, const char* className) const {
    dumpIndent(out, indent);
    out << className << ' ' << (type.empty() ? "<none>" : type) << ' ' << symbolName(binding.name)
        << '\n';
    expr->dump(out, indent + 1);
}

VarAssignNode::VarAssignNode(Binding& b, NodePtr e)
    : binding(b), expr(std::move(e)), plan(IntPlan::of(expr.get())),
      floatPlan(floatPlanOf(expr.get())), checkedFloat(expr.get()) {
    depth = 1 + expr->depth;
}

void VarAssignNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "VarAssignNode " << symbolName(binding.name) << '\n';
    expr->dump(out, indent + 1);
}

void ArrayDeclNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "ArrayDeclNode " << symbolName(binding.name) << ' ' << size << '\n';
}

// Only an operator's plan is kept for the value. An array read can have a plan too, but that plan
// loses the element's type name, which the stored value has to keep.
ArraySetNode::ArraySetNode(Binding& b, NodePtr i, NodePtr e)
    : binding(b), index(std::move(i)), expr(std::move(e)), directIndex(DirectRead::of(index.get())),
      directExpr(DirectRead::of(expr.get())), indexPlan(arithmeticPlan(index.get())),
      exprPlan(dynamic_cast<const BinOpNode*>(expr.get()) ? arithmeticPlan(expr.get()) : nullptr) {
    depth = 1 + std::max(index->depth, expr->depth);
}

void ArraySetNode::store(Context& ctx) {
    int32_t i;
    if (!indexPlan || !indexPlan->run(i)) i = indexOf(directIndex, index, ctx);
    int32_t n;
    if (exprPlan && exprPlan->run(n)) {
        indexed(binding, i).setInt(size_t(i), n);
    } else if (directExpr.usable()) {
        const Value& v = directExpr.read();
        indexed(binding, i).set(size_t(i), v);
    } else {
        const Value v = expr->eval(ctx);
        // The array is looked up after the value is evaluated, so no reference to it is held while
        // other nodes run. An index out of range is thus reported only once the value has been
        // computed.
        indexed(binding, i).set(size_t(i), v);
    }
}

void ArraySetNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "ArraySetNode " << symbolName(binding.name) << '\n';
    index->dump(out, indent + 1);
    expr->dump(out, indent + 1);
}

ArrayGetNode::ArrayGetNode(Binding& b, NodePtr i)
    : binding(b), index(std::move(i)), directIndex(DirectRead::of(index.get())) {
    depth = 1 + index->depth;
    if (IntPlan::eligible(index.get())) plan = IntPlan::build(this);
}

Value ArrayGetNode::eval(Context& ctx) {
    // An array of bare integers holds every element typed "int", as the plan's result is.
    int32_t n;
    // The element types are checked only after the plan has run, since `binding.array` is used
    // here without a null test. If either condition fails, the index is worked out again below.
    if (plan && plan->run(n) && binding.array->holdsOnlyInts()) return Value::ofInt(Type::Int, n);
    const int32_t i = indexOf(directIndex, index, ctx);
    return indexed(binding, i).get(size_t(i));
}

void ArrayGetNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "ArrayGetNode " << symbolName(binding.name) << '\n';
    index->dump(out, indent + 1);
}

} // namespace zivorev
