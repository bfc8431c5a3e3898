#include "ExprNodes.h"

#include "Error.h"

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
    return Value(Type::Float, text);
}

} // namespace

NumberNode::NumberNode(std::string v)
    : LiteralNode(Value()), value(std::move(v)), isFloat(value.find('.') != std::string::npos) {
    literal = numberLiteral(value, isFloat);
}

void NumberNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "NumberNode " << value << (isFloat ? " float" : " int") << '\n';
}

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

DirectRead DirectRead::of(const Node* n) {
    DirectRead d;
    if (auto* lit = dynamic_cast<const LiteralNode*>(n)) d.slot = &lit->constant();
    if (auto* var = dynamic_cast<const VarAccessNode*>(n)) {
        d.slot = &var->binding.var;
        d.variable = &var->binding;
    }
    return d;
}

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

int32_t wrap(int64_t v) {
    return int32_t(uint32_t(uint64_t(v)));
}

[[noreturn, gnu::noinline, gnu::cold]] void divisionByZero(Op op) {
    throw RuntimeError(op == Op::Div ? "Runtime Error: Division by zero"
                                     : "Runtime Error: Modulo by zero");
}

// 32-bit integer arithmetic, wrapping; INT_MIN / -1 wraps and INT_MIN % -1 is 0, so no machine
// division that can trap is ever executed.
template <Op O> inline int32_t intArith(int32_t a, int32_t b) {
    if constexpr (O == Op::Add) {
        return wrap(int64_t(a) + b);
    } else if constexpr (O == Op::Sub) {
        return wrap(int64_t(a) - b);
    } else if constexpr (O == Op::Mul) {
        return wrap(int64_t(a) * b);
    } else if constexpr (O == Op::Div) {
        if (b == 0) [[unlikely]]
            divisionByZero(O);
        if (b == -1) return wrap(-int64_t(a));
        return a / b;
    } else {
        static_assert(O == Op::Mod);
        if (b == 0) [[unlikely]]
            divisionByZero(O);
        if (b == -1) return 0;
        return a % b;
    }
}

template <Op O, typename T> inline bool ordered(T a, T b) {
    if constexpr (O == Op::Equal) return a == b;
    if constexpr (O == Op::NotEqual) return a != b;
    if constexpr (O == Op::Less) return a < b;
    if constexpr (O == Op::Greater) return a > b;
}

template <Op O> inline double floatArith(double a, double b) {
    if constexpr (O == Op::Add) return a + b;
    if constexpr (O == Op::Sub) return a - b;
    if constexpr (O == Op::Mul) return a * b;
    if constexpr (O == Op::Div) return a / b;
    if constexpr (O == Op::Mod) return std::fmod(a, b);
}

// How a hint names the operator: "'+'".
template <Op O> const char* operatorName() {
    constexpr const char* names[] = {"'+'",  "'-'", "'*'", "'/'",  "'%'", "'=='",
                                     "'!='", "'<'", "'>'", "'&&'", "'||'"};
    return names[int(O)];
}

template <Op O> Value applyFor(Value l, const Value& r) {
    if constexpr (O == Op::And) {
        return Value::ofBool(l.isTrue() && r.isTrue());
    } else if constexpr (O == Op::Or) {
        return Value::ofBool(l.isTrue() || r.isTrue());
    } else if constexpr (isComparison(O)) {
        if (l.type() == Type::String && r.type() == Type::String) {
            TextBuf lb, rb;
            return Value::ofBool(ordered<O>(l.text(lb).compare(r.text(rb)), 0));
        }
        const double a = toDoubleFor(l, operatorName<O>());
        return Value::ofBool(ordered<O>(a, toDoubleFor(r, operatorName<O>())));
    } else {
        if (O == Op::Add && (l.type() == Type::String || r.type() == Type::String)) {
            TextBuf buf;
            l.appendText(r.text(buf));
            l.setType(Type::String);
            return l;
        }
        if (l.type() == Type::Float || r.type() == Type::Float) {
            const double a = toDoubleFor(l, operatorName<O>());
            return Value::ofFloat(floatArith<O>(a, toDoubleFor(r, operatorName<O>())));
        }
        const int32_t a = toIntFor(l, operatorName<O>());
        return Value::ofInt(Type::Int, intArith<O>(a, toIntFor(r, operatorName<O>())));
    }
}

// The general case, out of line so that the specialised nodes keep only their fast paths.
// `owned` is the left value when it is a temporary the operator may take over (to append to it in
// place), otherwise null.
template <Op O, bool Test>
[[gnu::noinline]] auto slowPath(const Value& l, const Value& r, Value* owned) {
    // Numbers held as numbers, where the operator works on doubles: no text is read.
    if constexpr (isArithmetic(O) || isComparison(O)) {
        double a, b;
        if (Value::numericOperands(l, r, isComparison(O), a, b)) {
            if constexpr (isArithmetic(O)) {
                Value v = Value::ofFloat(floatArith<O>(a, b));
                if constexpr (Test)
                    return v.isTrue();
                else
                    return v;
            } else {
                const bool c = ordered<O>(a, b);
                if constexpr (Test)
                    return c;
                else
                    return Value::ofBool(c);
            }
        }
    }
    Value result = applyFor<O>(owned ? std::move(*owned) : Value(l), r);
    if constexpr (Test)
        return result.isTrue();
    else
        return result;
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

// An integer expression over variables and literals, computed on bare integers. It runs only once
// every variable it reads holds a plain integer, so it can never meet anything else; since reading
// variables has no effect, checking them all first changes nothing a script could see.
class IntExpr {
public:
    virtual ~IntExpr() = default;
    virtual int32_t eval() const = 0;
};

struct IntPlan {
    std::vector<const Value*> vars; // every variable the expression reads
    std::unique_ptr<IntExpr> expr;
    uint32_t depth = 1;
    bool comparison = false; // the result is a truth, 0 or 1

    bool ready() const {
        int32_t unused;
        for (const Value* v : vars)
            if (!v->plainInt(unused)) [[unlikely]]
                return false;
        return true;
    }
};

namespace {

// Plans nest at most this deep: evaluating and freeing one recurses once per level.
constexpr uint32_t maxPlanDepth = 64;

enum class Leaf : uint8_t { Var, Const, Expr };

struct LeafData {
    const Value* slot = nullptr;
    int32_t constant = 0;
    std::unique_ptr<IntExpr> expr;
};

template <Leaf L> inline int32_t leafValue(const LeafData& d) {
    if constexpr (L == Leaf::Var)
        return d.slot->heldInt();
    else if constexpr (L == Leaf::Const)
        return d.constant;
    else
        return d.expr->eval();
}

template <Op O, Leaf L, Leaf R> class IntOp final : public IntExpr {
public:
    IntOp(LeafData l, LeafData r) : left(std::move(l)), right(std::move(r)) {}
    int32_t eval() const override {
        const int32_t a = leafValue<L>(left);
        const int32_t b = leafValue<R>(right);
        if constexpr (isArithmetic(O))
            return intArith<O>(a, b);
        else
            return ordered<O>(a, b) ? 1 : 0;
    }

private:
    LeafData left, right;
};

template <Op O, Leaf L> std::unique_ptr<IntExpr> intOp(Leaf r, LeafData& a, LeafData& b) {
    switch (r) {
    case Leaf::Var:
        return std::make_unique<IntOp<O, L, Leaf::Var>>(std::move(a), std::move(b));
    case Leaf::Const:
        return std::make_unique<IntOp<O, L, Leaf::Const>>(std::move(a), std::move(b));
    case Leaf::Expr:
        break;
    }
    return std::make_unique<IntOp<O, L, Leaf::Expr>>(std::move(a), std::move(b));
}

template <Op O> std::unique_ptr<IntExpr> intOp(Leaf l, Leaf r, LeafData& a, LeafData& b) {
    switch (l) {
    case Leaf::Var:
        return intOp<O, Leaf::Var>(r, a, b);
    case Leaf::Const:
        return intOp<O, Leaf::Const>(r, a, b);
    case Leaf::Expr:
        break;
    }
    return intOp<O, Leaf::Expr>(r, a, b);
}

} // namespace

struct PlanBuilder {
    // Whether an operand can take part in its parent's plan.
    static bool eligible(Node* n) {
        if (auto* lit = dynamic_cast<LiteralNode*>(n)) {
            int32_t unused;
            return lit->constant().plainInt(unused);
        }
        if (dynamic_cast<VarAccessNode*>(n)) return true;
        auto* o = dynamic_cast<BinOpNode*>(n);
        return o && o->plan && !o->plan->comparison && o->plan->depth < maxPlanDepth;
    }
    static void leaf(Node* n, IntPlan& into, Leaf& kind, LeafData& data);
};

// What an eligible operand contributes to its parent's plan; an operator gives its own plan up.
void PlanBuilder::leaf(Node* n, IntPlan& into, Leaf& kind, LeafData& data) {
    if (auto* lit = dynamic_cast<LiteralNode*>(n)) {
        kind = Leaf::Const;
        lit->constant().plainInt(data.constant);
        return;
    }
    if (auto* var = dynamic_cast<VarAccessNode*>(n)) {
        kind = Leaf::Var;
        data.slot = &var->binding.var;
        into.vars.push_back(data.slot);
        return;
    }
    auto* op = static_cast<BinOpNode*>(n);
    kind = Leaf::Expr;
    into.depth = std::max(into.depth, op->plan->depth + 1);
    into.vars.insert(into.vars.end(), op->plan->vars.begin(), op->plan->vars.end());
    data.expr = std::move(op->plan->expr);
    op->plan.reset();
    op->usePlan = false;
}

void BinOpNode::makePlan() {
    if (!isArithmetic(op) && !isComparison(op)) return;
    // Both operands are checked before either gives anything up.
    if (!PlanBuilder::eligible(left.get()) || !PlanBuilder::eligible(right.get())) return;
    auto p = std::make_unique<IntPlan>();
    Leaf lk, rk;
    LeafData ld, rd;
    PlanBuilder::leaf(left.get(), *p, lk, ld);
    PlanBuilder::leaf(right.get(), *p, rk, rd);
    usePlan = lk == Leaf::Expr || rk == Leaf::Expr;
    p->comparison = isComparison(op);
    p->expr = withOp(op, [&](auto o) -> std::unique_ptr<IntExpr> {
        if constexpr (isArithmetic(o()) || isComparison(o()))
            return intOp<o()>(lk, rk, ld, rd);
        else
            return nullptr; // refused above
    });
    plan = std::move(p);
}

BinOpNode::~BinOpNode() = default;

namespace {

enum class Shape : uint8_t { Evaluated, LeftDirect, RightDirect, BothDirect };

template <Op O, Shape S> class BinOpFor final : public BinOpNode {
public:
    BinOpFor(NodePtr l, NodePtr r) : BinOpNode(O, std::move(l), std::move(r)) {}
    Value eval(Context& ctx) override { return evaluate<false>(ctx); }
    bool test(Context& ctx) override { return evaluate<true>(ctx); }

private:
    template <bool Test> auto evaluate(Context& ctx) {
        if constexpr (S != Shape::BothDirect && (isArithmetic(O) || isComparison(O))) {
            if (usePlan && plan->ready()) {
                const int32_t n = plan->expr->eval();
                if constexpr (Test)
                    return isComparison(O) && n != 0;
                else if constexpr (isComparison(O))
                    return Value::ofBool(n != 0);
                else
                    return Value::ofInt(Type::Int, n);
            }
        }
        if constexpr (S == Shape::BothDirect) {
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
            return slowPath<O, Test>(checked, directRight.read(), nullptr);
        } else if constexpr (S == Shape::RightDirect) {
            Value l = left->eval(ctx);
            return finish<O, Test>(l, directRight.read(), &l);
        } else if constexpr (S == Shape::LeftDirect) {
            Value l = directLeft.read(); // a copy: evaluating the right side may change it
            const Value r = right->eval(ctx);
            return finish<O, Test>(l, r, &l);
        } else {
            Value l = left->eval(ctx);
            const Value r = right->eval(ctx);
            return finish<O, Test>(l, r, &l);
        }
    }
};

template <Op O> NodePtr makeFor(NodePtr& l, NodePtr& r) {
    const bool dl = DirectRead::of(l.get()).usable(), dr = DirectRead::of(r.get()).usable();
    if (dl && dr) return makeNode<BinOpFor<O, Shape::BothDirect>>(std::move(l), std::move(r));
    if (dl) return makeNode<BinOpFor<O, Shape::LeftDirect>>(std::move(l), std::move(r));
    if (dr) return makeNode<BinOpFor<O, Shape::RightDirect>>(std::move(l), std::move(r));
    return makeNode<BinOpFor<O, Shape::Evaluated>>(std::move(l), std::move(r));
}

} // namespace

NodePtr BinOpNode::make(Op op, NodePtr l, NodePtr r) {
    NodePtr node = makeUnplanned(op, std::move(l), std::move(r));
    static_cast<BinOpNode*>(node.get())->makePlan();
    return node;
}

NodePtr BinOpNode::makeUnplanned(Op op, NodePtr l, NodePtr r) {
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

int32_t PostIncNode::increment() {
    Value& slot = binding.var;
    if (slot.isAbsent()) Context::missingVar(binding.name);
    const int32_t n = toIntFor(slot, "'++'");
    slot = Value::ofInt(slot.type(), wrap(int64_t(n) + 1));
    return n;
}

void PostIncNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "PostIncNode " << symbolName(binding.name) << '\n';
}

} // namespace zivorev
