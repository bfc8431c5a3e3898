/*
 * Turns integer operators and array reads into nested evaluators on bare 32-bit values, with
 * operand kinds and operators fixed as template arguments. Plans grow bottom up: `build` moves the
 * plans of a node's operands into the node's own, so operands must have passed `eligible` first.
 * Types are checked at run time: a value that is no plain integer sets the shared `declined` flag,
 * evaluation runs on with a meaningless number, and the result counts only while the flag is still
 * false.
 */
#include "IntPlan.h"

#include "Error.h"
#include "ExprNodes.h"
#include "IntArith.h"
#include "VarNodes.h"

#include <algorithm>

namespace zivorev {

void divisionByZero(Op op) {
    throw RuntimeError(op == Op::Div ? "Runtime Error: Division by zero"
                                     : "Runtime Error: Modulo by zero");
}

namespace {

// Plans nest at most this deep: evaluating and freeing one recurses once per level.
constexpr uint32_t maxPlanDepth = 64;

// A Divisor is a literal right operand of `/` or `%` that is neither 0 nor -1, so that the
// division needs no check.
enum class Leaf : uint8_t { Var, Const, Divisor, Expr, Offset };

// The leaf's kind is not stored here but is a template argument of the evaluator, and it decides
// which fields are in use: Offset reads both `slot` and `constant`.
struct LeafData {
    // Not owned: the variable's binding must outlive the plan. It is read again at each
    // evaluation.
    const Value* slot = nullptr;
    int32_t constant = 0;
    std::unique_ptr<IntExpr> expr;
};

template <Leaf L> inline int32_t leafValue(const LeafData& d, bool& declined) {
    if constexpr (L == Leaf::Var) {
        int32_t n = 0;
        if (!d.slot->plainInt(n)) [[unlikely]]
            declined = true;
        return n;
    } else if constexpr (L == Leaf::Offset) {
        // A variable plus or minus a literal, as an array index: `get(a, j - 1)`.
        int32_t n = 0;
        if (!d.slot->plainInt(n)) [[unlikely]]
            declined = true;
        // With n = 0 and constant = -1 the unsigned sum is 4294967295, which converts to -1, an
        // index that IntRead declines.
        return int32_t(uint32_t(n) + uint32_t(d.constant)); // wraps, as `+` and `-` do
    } else if constexpr (L == Leaf::Const || L == Leaf::Divisor)
        return d.constant;
    else
        return d.expr->eval(declined);
}

template <Op O, Leaf R> inline int32_t planArith(int32_t a, int32_t b, bool& declined) {
    if constexpr (R == Leaf::Divisor) {
        static_assert(O == Op::Div || O == Op::Mod);
        return O == Op::Div ? a / b : a % b;
    } else if constexpr (O == Op::Div || O == Op::Mod) {
        // After a decline the zero may come from a value that was never read, so throwing could
        // report an error the script did not make. With the flag clear the zero is real and
        // intArith throws.
        if (b == 0 && declined) [[unlikely]]
            return 0;
    }
    return intArith<O>(a, b);
}

template <Op O, Leaf L, Leaf R> class IntOp final : public IntExpr {
public:
    IntOp(LeafData l, LeafData r) : left(std::move(l)), right(std::move(r)) {}
    int32_t eval(bool& declined) const override {
        // Separate statements fix the order left then right, so when both sides would divide by
        // zero, the left one's error is raised.
        const int32_t a = leafValue<L>(left, declined);
        const int32_t b = leafValue<R>(right, declined);
        if constexpr (isArithmetic(O))
            return planArith<O, R>(a, b, declined);
        else
            return ordered<O>(a, b) ? 1 : 0;
    }

private:
    LeafData left, right;
};

template <Leaf I> class IntRead final : public IntExpr {
public:
    IntRead(const Binding& array, LeafData i) : array(array), index(std::move(i)) {}
    int32_t eval(bool& declined) const override {
        const int32_t i = leafValue<I>(index, declined);
        // Fetched from the binding at each evaluation, so the plan follows the variable to another
        // array.
        const Array* a = array.array;
        int32_t n = 0;
        // The bounds are tested before the element is asked for: with three elements, index 2 is
        // read and 3 declines.
        if (!a || i < 0 || size_t(i) >= a->size() || !a->plainIntAt(size_t(i), n)) [[unlikely]] {
            declined = true;
            return 0;
        }
        return n;
    }

private:
    const Binding& array;
    LeafData index;
};

template <Op O, Leaf L> std::unique_ptr<IntExpr> intOp(Leaf r, LeafData& a, LeafData& b) {
    switch (r) {
    case Leaf::Var:
        return std::make_unique<IntOp<O, L, Leaf::Var>>(std::move(a), std::move(b));
    case Leaf::Const:
        return std::make_unique<IntOp<O, L, Leaf::Const>>(std::move(a), std::move(b));
    case Leaf::Divisor:
        // `build` marks the 5 of `x + 5` as a Divisor too. Only `/` and `%` may use that kind, as
        // planArith asserts, so other operators take it as a Const.
        if constexpr (O == Op::Div || O == Op::Mod)
            return std::make_unique<IntOp<O, L, Leaf::Divisor>>(std::move(a), std::move(b));
        else
            return std::make_unique<IntOp<O, L, Leaf::Const>>(std::move(a), std::move(b));
    case Leaf::Offset: // only ever an array index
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
    case Leaf::Divisor:
        return intOp<O, Leaf::Const>(r, a, b);
    case Leaf::Offset: // only ever an array index
    case Leaf::Expr:
        break;
    }
    return intOp<O, Leaf::Expr>(r, a, b);
}

std::unique_ptr<IntExpr> intRead(const Binding& array, Leaf i, LeafData& index) {
    switch (i) {
    case Leaf::Var:
        return std::make_unique<IntRead<Leaf::Var>>(array, std::move(index));
    case Leaf::Const:
    case Leaf::Divisor:
        return std::make_unique<IntRead<Leaf::Const>>(array, std::move(index));
    case Leaf::Offset:
        return std::make_unique<IntRead<Leaf::Offset>>(array, std::move(index));
    case Leaf::Expr:
        break;
    }
    return std::make_unique<IntRead<Leaf::Expr>>(array, std::move(index));
}

// Null when the node has no plan; takeLeaf dereferences the result unchecked and so relies on
// `eligible`.
IntPlan* planSlot(Node* n) {
    return const_cast<IntPlan*>(IntPlan::of(n));
}

// What an eligible operand contributes to its parent's plan; an operator or a read gives its own
// plan up.
void takeLeaf(Node* n, Leaf& kind, LeafData& data) {
    if (auto* lit = dynamic_cast<LiteralNode*>(n)) {
        kind = Leaf::Const;
        lit->constant().plainInt(data.constant);
        return;
    }
    if (auto* var = dynamic_cast<VarAccessNode*>(n)) {
        kind = Leaf::Var;
        data.slot = &var->binding.var;
        return;
    }
    // The expression is moved out before dropPlan, while the child still has its plan. Only
    // operators and array reads carry plans, which makes the static_cast below valid.
    kind = Leaf::Expr;
    data.expr = planSlot(n)->takeExpr();
    if (auto* op = dynamic_cast<BinOpNode*>(n))
        op->dropPlan();
    else
        static_cast<ArrayGetNode*>(n)->dropPlan();
}

// `v + k` or `v - k` over a variable and an integer literal, as one leaf.
bool offsetLeaf(Node* n, LeafData& data) {
    // Matches only with the variable on the left, so `1 + j` stays an ordinary expression. A false
    // return leaves `data` and the node's plan untouched.
    auto* sum = dynamic_cast<BinOpNode*>(n);
    if (!sum || (sum->op != Op::Add && sum->op != Op::Sub)) return false;
    auto* var = dynamic_cast<const VarAccessNode*>(sum->left.get());
    auto* lit = dynamic_cast<const LiteralNode*>(sum->right.get());
    int32_t k;
    if (!var || !lit || !lit->constant().plainInt(k)) return false;
    data.slot = &var->binding.var;
    // Negating in unsigned form avoids overflow for INT_MIN, which maps to itself; for `j - 1` the
    // constant becomes -1.
    data.constant = int32_t(sum->op == Op::Add ? uint32_t(k) : 0u - uint32_t(k));
    sum->dropPlan();
    return true;
}

uint32_t planDepth(const Node* n) {
    const IntPlan* p = IntPlan::of(n);
    return p ? p->depth : 0;
}

} // namespace

bool IntPlan::eligible(const Node* n) {
    if (auto* lit = dynamic_cast<const LiteralNode*>(n)) {
        int32_t unused;
        return lit->constant().plainInt(unused);
    }
    // Accepted whatever it holds now, since its value is tested at each evaluation.
    if (dynamic_cast<const VarAccessNode*>(n)) return true;
    const IntPlan* p = of(n);
    // A comparison's plan never becomes an operand. A plan of depth 63 may still be nested, giving
    // 64; one of depth 64 may not.
    return p && !p->comparison && p->depth < maxPlanDepth;
}

const IntPlan* IntPlan::of(const Node* n) {
    if (auto* op = dynamic_cast<const BinOpNode*>(n)) return op->plan.get();
    if (auto* get = dynamic_cast<const ArrayGetNode*>(n)) return get->plan.get();
    return nullptr;
}

std::unique_ptr<IntPlan> IntPlan::build(Node* root) {
    auto p = std::make_unique<IntPlan>();
    if (auto* op = dynamic_cast<BinOpNode*>(root)) {
        // Must precede takeLeaf, which drops the operands' plans and would leave their depths at
        // 0. For `a + b * c` the product has depth 1 and the sum 2.
        p->depth = 1 + std::max(planDepth(op->left.get()), planDepth(op->right.get()));
        Leaf lk, rk;
        LeafData ld, rd;
        takeLeaf(op->left.get(), lk, ld);
        takeLeaf(op->right.get(), rk, rd);
        // A literal 0 stays Const so that evaluation reaches the check that throws, and -1 stays
        // Const so that INT_MIN / -1 wraps.
        if (rk == Leaf::Const && rd.constant != 0 && rd.constant != -1) rk = Leaf::Divisor;
        p->comparison = isComparison(op->op);
        p->expr = withOp(op->op, [&](auto o) -> std::unique_ptr<IntExpr> {
            if constexpr (isArithmetic(o()) || isComparison(o()))
                return intOp<o()>(lk, rk, ld, rd);
            else
                return nullptr; // never asked: such an operator has no plan
        });
        return p;
    }
    auto* get = static_cast<ArrayGetNode*>(root);
    p->depth = 1 + planDepth(get->index.get());
    Leaf ik;
    LeafData id;
    if (!offsetLeaf(get->index.get(), id))
        takeLeaf(get->index.get(), ik, id);
    else
        ik = Leaf::Offset;
    p->expr = intRead(get->binding, ik, id);
    return p;
}

} // namespace zivorev
