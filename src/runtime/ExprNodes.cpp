/*
 * Builds and evaluates literals, operators and post-increment. BinOpNode::make picks a BinOpFor
 * specialised by operator and by which operands can be read in place, then lays integer and float
 * plans over it where they fit. Evaluation tries the integer plan, then plain integers in finish,
 * then numbers held as numbers in slowPath, and last generalPath for text, conversions and errors.
 * From finish on, the operands are already evaluated and are handed along by reference, so no side
 * effect is repeated.
 */
#include "ExprNodes.h"

#include "Error.h"
#include "FloatArith.h"
#include "FloatPlan.h"
#include "IntArith.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zivorev {

namespace {

// The literal's value, converted once. A float literal written the way results are written
// ("1.5", not "1.50") is kept as its number, like a computed float.
Value numberLiteral(const std::string& text, bool isFloat) {
    if (!isFloat) return Value(Type::Int, text);
    Value computed = Value::ofFloat(std::strtod(text.c_str(), nullptr));
    TextBuf buf;
    if (computed.text(buf) == text) return computed;
    // Keeps the script's own spelling, which the computed number would lose when written out.
    return Value(Type::Float, text);
}

} // namespace

// The base is built before value and isFloat exist, so the literal is filled in the body. isFloat
// searches the member because v has been moved from by then, which relies on value being declared
// first.
NumberNode::NumberNode(std::string v)
    : LiteralNode(Value()), value(std::move(v)), isFloat(value.find('.') != std::string::npos) {
    literal = numberLiteral(value, isFloat);
}

void NumberNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "NumberNode " << value << (isFloat ? " float" : " int") << '\n';
}

// The base is built first, so v is still whole when the literal is made from it and is moved
// afterwards.
StringNode::StringNode(std::string v) : LiteralNode(Value(Type::String, v)), value(std::move(v)) {}

void StringNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "StringNode \"" << value << "\"\n";
}

void BoolNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "BoolNode " << (value ? "true" : "false") << '\n';
}

void VarAccessNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "VarAccessNode " << symbolName(binding.name) << '\n';
}

// Any node but a literal or a variable leaves slot null, which makes usable() false. The pointers
// lead into the node or its binding and must not outlive them.
DirectRead DirectRead::of(const Node* n) {
    DirectRead d;
    if (auto* lit = dynamic_cast<const LiteralNode*>(n)) d.slot = &lit->constant();
    if (auto* var = dynamic_cast<const VarAccessNode*>(n)) {
        d.slot = &var->binding.var;
        d.variable = &var->binding;
    }
    return d;
}

// The direct reads are taken from the members, since l and r are already moved from. Neither
// operand may be null.
BinOpNode::BinOpNode(Op op, NodePtr l, NodePtr r)
    : op(op), left(std::move(l)), right(std::move(r)), directLeft(DirectRead::of(left.get())),
      directRight(DirectRead::of(right.get())) {
    depth = 1 + std::max(left->depth, right->depth);
}

void BinOpNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "BinOpNode " << lexeme(op) << '\n';
    left->dump(out, indent + 1);
    right->dump(out, indent + 1);
}

namespace {

// How a hint names the operator: "'+'".
template <Op O> const char* operatorName() {
    // Indexed by the operator's value, so the order must match the enumerators of Op.
    constexpr const char* names[] = {"'+'",  "'-'", "'*'", "'/'",  "'%'", "'=='",
                                     "'!='", "'<'", "'>'", "'&&'", "'||'"};
    return names[int(O)];
}

template <Op O> Value applyFor(Value l, const Value& r) {
    if constexpr (O == Op::And) {
        // Both operands were evaluated before this point, so a false left side does not keep the
        // right side's effects from happening.
        return Value::ofBool(l.isTrue() && r.isTrue());
    } else if constexpr (O == Op::Or) {
        return Value::ofBool(l.isTrue() || r.isTrue());
    } else if constexpr (isComparison(O)) {
        // Two strings compare as text: "10" < "9" holds because compare() is negative. With any
        // other pair both sides are converted to doubles.
        if (l.type() == Type::String && r.type() == Type::String) {
            TextBuf lb, rb;
            return Value::ofBool(ordered<O>(l.text(lb).compare(r.text(rb)), 0));
        }
        // Converted in a statement of its own, because the order of call arguments is unspecified
        // and the left operand's error must come first.
        const double a = toDoubleFor(l, operatorName<O>());
        return Value::ofBool(ordered<O>(a, toDoubleFor(r, operatorName<O>())));
    } else {
        // Tested before the float case, so one string operand is enough to join texts: 1 + "a"
        // gives "1a". The left value is a private copy or a temporary taken over, so it can be
        // appended to.
        if (O == Op::Add && (l.type() == Type::String || r.type() == Type::String)) {
            TextBuf buf;
            l.appendText(r.text(buf));
            l.setType(Type::String);
            return l;
        }
        if (l.type() == Type::Float || r.type() == Type::Float) {
            const double a = toDoubleFor(l, operatorName<O>());
            return Value::ofFloat(textFloatArith<O>(a, toDoubleFor(r, operatorName<O>())));
        }
        const int32_t a = toIntFor(l, operatorName<O>());
        return Value::ofInt(Type::Int, intArith<O>(a, toIntFor(r, operatorName<O>())));
    }
}

// The general case: text, conversions and errors.
template <Op O, bool Test>
[[gnu::noinline]] auto generalPath(const Value& l, const Value& r, Value* owned) {
    // Where owned is set it points to the same value as l, so l must not be read after this move.
    Value result = applyFor<O>(owned ? std::move(*owned) : Value(l), r);
    if constexpr (Test)
        return result.isTrue();
    else
        return result;
}

// Everything but plain integers, out of line so that the specialised nodes keep only their fast
// paths. Numbers held as numbers, where the operator works on doubles, are answered here without
// a stack frame or reading any text; the rest goes on to the general case. `owned` is the left
// value when it is a temporary the operator may take over (to append to it in place), otherwise
// null.
template <Op O, bool Test>
[[gnu::noinline]] auto slowPath(const Value& l, const Value& r, Value* owned) {
    if constexpr (isArithmetic(O) || isComparison(O)) {
        double a, b;
        // a and b hold numbers only when this returns true.
        if (Value::numericOperands(l, r, isComparison(O), a, b)) {
            if constexpr (isArithmetic(O)) {
                if constexpr (Test)
                    return Value::ofFloat(floatArith<O>(a, b)).isTrue();
                else
                    return Value::ofFloat(floatArith<O>(a, b));
            } else {
                const bool c = ordered<O>(a, b);
                if constexpr (Test)
                    return c;
                else
                    return Value::ofBool(c);
            }
        }
    }
    return generalPath<O, Test>(l, r, owned);
}

// The operator on two operands: plain integers directly, everything else by the general path.
template <Op O, bool Test> inline auto finish(const Value& l, const Value& r, Value* owned) {
    if constexpr (isArithmetic(O)) {
        if (Value::bothPlainInts(l, r)) [[likely]] {
            const int32_t n = intArith<O>(l.heldInt(), r.heldInt());
            if constexpr (Test)
                return false; // an integer's text is never "true"
            else
                return Value::ofInt(Type::Int, n);
        }
    } else if constexpr (isComparison(O)) {
        if (Value::bothComparableInts(l, r)) [[likely]] {
            const bool b = ordered<O>(l.heldInt(), r.heldInt());
            if constexpr (Test)
                return b;
            else
                return Value::ofBool(b);
        }
    }
    return slowPath<O, Test>(l, r, owned);
}

} // namespace

void BinOpNode::makePlan() {
    if (!isArithmetic(op) && !isComparison(op)) return;
    // Both operands are checked before either gives anything up.
    if (!IntPlan::eligible(left.get()) || !IntPlan::eligible(right.get())) return;
    // Asked before build, which may take the operands' plans away. In a + b * c over integers the
    // product has a plan it does not use itself; the sum then spans two operators and uses its
    // own.
    const bool spans = IntPlan::of(left.get()) || IntPlan::of(right.get());
    plan = IntPlan::build(this);
    usePlan = plan && spans;
}

BinOpNode::~BinOpNode() = default;

namespace {

// Which operands are read in place; the others are evaluated as subtrees.
enum class Shape : uint8_t { Evaluated, LeftDirect, RightDirect, BothDirect };

template <Op O, Shape S> class BinOpFor final : public BinOpNode {
public:
    BinOpFor(NodePtr l, NodePtr r) : BinOpNode(O, std::move(l), std::move(r)) {}
    Value eval(Context& ctx) override { return evaluate<false>(ctx); }
    bool test(Context& ctx) override { return evaluate<true>(ctx); }

private:
    template <bool Test> auto evaluate(Context& ctx) {
        // Two direct operands make a single operator, for which usePlan stays false, so the check
        // is left out.
        if constexpr (S != Shape::BothDirect && (isArithmetic(O) || isComparison(O))) {
            int32_t n;
            if (usePlan && plan->run(n)) {
                // A comparison's plan gives its truth in n, while an arithmetic plan gives a
                // number, which does not count as true.
                if constexpr (Test)
                    return isComparison(O) && n != 0;
                else if constexpr (isComparison(O))
                    return Value::ofBool(n != 0);
                else
                    return Value::ofInt(Type::Int, n);
            }
        }
        if constexpr (S == Shape::BothDirect) {
            // peek() does not check for a missing variable. Such a value has to fail the integer
            // tests so that it reaches read() below.
            const Value &l = directLeft.peek(), &r = directRight.peek();
            if constexpr (isArithmetic(O)) {
                if (Value::bothPlainInts(l, r)) [[likely]]
                    return finish<O, Test>(l, r, nullptr);
            } else if constexpr (isComparison(O)) {
                if (Value::bothComparableInts(l, r)) [[likely]]
                    return finish<O, Test>(l, r, nullptr);
            }
            // Reading again reports a missing variable, left first.
            const Value& checked = directLeft.read();
            // The integer case was ruled out above, so finish is skipped. Null is passed because
            // the left value belongs to a variable or literal and must not be taken over.
            return slowPath<O, Test>(checked, directRight.read(), nullptr);
        } else if constexpr (S == Shape::RightDirect) {
            // The right side is read after the left has run and sees its changes: with i at 1, i++
            // + i is 1 + 2.
            Value l = left->eval(ctx);
            return finish<O, Test>(l, directRight.read(), &l);
        } else if constexpr (S == Shape::LeftDirect) {
            // With i at 1, i + i++ is 1 + 1; a reference would read the left side as 2.
            Value l = directLeft.read(); // a copy: evaluating the right side may change it
            const Value r = right->eval(ctx);
            return finish<O, Test>(l, r, &l);
        } else {
            // Separate statements fix the order, left before right.
            Value l = left->eval(ctx);
            const Value r = right->eval(ctx);
            return finish<O, Test>(l, r, &l);
        }
    }
};

template <Op O> NodePtr makeFor(NodePtr& l, NodePtr& r) {
    // Decided before the moves in the returns below empty l and r.
    const bool dl = DirectRead::of(l.get()).usable(), dr = DirectRead::of(r.get()).usable();
    if (dl && dr) return makeNode<BinOpFor<O, Shape::BothDirect>>(std::move(l), std::move(r));
    if (dl) return makeNode<BinOpFor<O, Shape::LeftDirect>>(std::move(l), std::move(r));
    if (dr) return makeNode<BinOpFor<O, Shape::RightDirect>>(std::move(l), std::move(r));
    return makeNode<BinOpFor<O, Shape::Evaluated>>(std::move(l), std::move(r));
}

} // namespace

// makePlan must come before withFloatPlan, which may wrap the operator in another kind of node
// that this cast would not fit.
NodePtr BinOpNode::make(Op op, NodePtr l, NodePtr r) {
    NodePtr node = makeUnplanned(op, std::move(l), std::move(r));
    static_cast<BinOpNode*>(node.get())->makePlan();
    return withFloatPlan(std::move(node));
}

NodePtr BinOpNode::makeUnplanned(Op op, NodePtr l, NodePtr r) {
    // withOp hands the operator over as a compile-time constant, so o() can serve as a template
    // argument.
    return withOp(op, [&](auto o) { return makeFor<o()>(l, r); });
}

NotNode::NotNode(NodePtr o) : operand(std::move(o)) {
    depth = 1 + operand->depth;
}

void NotNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "NotNode\n";
    operand->dump(out, indent + 1);
}

int32_t PostIncNode::slowIncrement() {
    Value& slot = binding.var;
    if (slot.isAbsent()) Context::missingVar(binding.name);
    // If the conversion throws, the variable keeps its old value.
    const int32_t n = toIntFor(slot, "'++'");
    // The sum is made in 64 bits so that 2147483647 + 1 does not overflow before wrap brings it to
    // -2147483648. The variable keeps its type, even though the result is a number.
    slot = Value::ofInt(slot.type(), wrap(int64_t(n) + 1));
    return n;
}

void PostIncNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "PostIncNode " << symbolName(binding.name) << '\n';
}

} // namespace zivorev
