#include "FloatPlan.h"

#include "ExprNodes.h"
#include "FloatArith.h"

#include <cmath>
#include <exception>
#include <type_traits>

namespace zivorev {

class FloatStep {
public:
    virtual ~FloatStep() = default;
    // The step's result, rounded as a float result is; false when the tree must compute it.
    virtual bool eval(Context& ctx, double& out) const = 0;
};

namespace {

// An operand a float operator reads as a double, as the operator nodes do: a number held as one
// and not typed "string".
inline bool floatOperand(const Value& v, double& out) noexcept {
    return v.type() != Type::String && v.numeric(out);
}

// Calls `f` with `kind` as a compile-time constant (a std::integral_constant) among `Kinds`, the
// last standing for any value not listed before it, so that a step specialised per operand kind
// is chosen in one place.
template <auto First, auto... Rest, typename F>
decltype(auto) withKind(decltype(First) kind, F&& f) {
    if constexpr (sizeof...(Rest) == 0) {
        return f(std::integral_constant<decltype(First), First>());
    } else {
        if (kind == First) return f(std::integral_constant<decltype(First), First>());
        return withKind<Rest...>(kind, std::forward<F>(f));
    }
}

// What an operand of a step is: a variable, a numeric literal, an operator subtree without float
// literals (computed by its own node), or another step.
enum class Leaf : uint8_t { Var, Const, Node, Step };

struct Operand {
    Leaf kind = Leaf::Const;
    const Value* slot = nullptr; // Var
    double constant = 0;         // Const
    Node* node = nullptr;        // Node
    std::unique_ptr<FloatStep> step;
};

template <Leaf L>
[[gnu::always_inline]] inline bool operandValue(const Operand& o, Context& ctx, double& out) {
    if constexpr (L == Leaf::Var) {
        return floatOperand(*o.slot, out);
    } else if constexpr (L == Leaf::Const) {
        out = o.constant;
        return true;
    } else if constexpr (L == Leaf::Node) {
        const Value v = o.node->eval(ctx);
        return floatOperand(v, out);
    } else {
        return o.step->eval(ctx, out);
    }
}

template <Op O, Leaf L, Leaf R> class FloatOp final : public FloatStep {
public:
    FloatOp(Operand l, Operand r) : left(std::move(l)), right(std::move(r)) {}
    bool eval(Context& ctx, double& out) const override {
        double a, b;
        if (!operandValue<L>(left, ctx, a) || !operandValue<R>(right, ctx, b)) return false;
        return Value::heldFloat(floatArith<O>(a, b), out);
    }

private:
    Operand left, right;
};

template <Op O> std::unique_ptr<FloatStep> floatOp(Operand& l, Operand& r) {
    return withKind<Leaf::Var, Leaf::Const, Leaf::Node, Leaf::Step>(l.kind, [&](auto lk) {
        return withKind<Leaf::Var, Leaf::Const, Leaf::Node, Leaf::Step>(
            r.kind, [&](auto rk) -> std::unique_ptr<FloatStep> {
                return std::make_unique<FloatOp<O, decltype(lk)::value, decltype(rk)::value>>(
                    std::move(l), std::move(r));
            });
    });
}

} // namespace

// The expression with its steps; computed by the steps when they can, by the tree otherwise.
class FloatPlanNode final : public Node {
public:
    FloatPlanNode(NodePtr t, std::unique_ptr<FloatStep> s, uint32_t d)
        : tree(std::move(t)), steps(std::move(s)), stepDepth(d) {
        depth = tree->depth;
    }
    Value eval(Context& ctx) override {
        double d;
        if (steps && steps->eval(ctx, d)) [[likely]]
            return Value::ofHeldFloat(d);
        return tree->eval(ctx);
    }
    void dump(std::ostream& out, int indent) const override { tree->dump(out, indent); }
    void releaseChildren(std::vector<Node*>& out) override { release(tree, out); }

    NodePtr tree;
    std::unique_ptr<FloatStep> steps; // null once an enclosing plan took them
    uint32_t stepDepth;
};

namespace {

// Steps nest at most this deep: evaluating and freeing one recurses once per level.
constexpr uint32_t maxStepDepth = 64;
// How many levels below an operand are looked at to tell that it has no effect.
constexpr int effectScanDepth = 8;

// Evaluating `n` has no effect but its result or an error: operators over variables and
// literals, looked at down to `levels` levels.
bool withoutEffects(const Node* n, int levels) {
    if (dynamic_cast<const LiteralNode*>(n) || dynamic_cast<const VarAccessNode*>(n)) return true;
    if (levels == 0) return false;
    if (auto* p = dynamic_cast<const FloatPlanNode*>(n))
        return withoutEffects(p->tree.get(), levels);
    auto* b = dynamic_cast<const BinOpNode*>(n);
    return b && withoutEffects(b->left.get(), levels - 1) &&
           withoutEffects(b->right.get(), levels - 1);
}

// A literal a step reads directly.
bool numericLiteral(const Node* n, double& value, bool& isFloat) {
    auto* lit = dynamic_cast<const LiteralNode*>(n);
    if (!lit || !literalNumber(lit->constant(), value)) return false;
    isFloat = lit->constant().type() == Type::Float;
    return true;
}

// A float literal held as a number, or a plan with its steps.
bool surelyFloat(const Node* n) {
    if (auto* p = dynamic_cast<const FloatPlanNode*>(n)) return p->steps != nullptr;
    double unused;
    bool isFloat = false;
    return numericLiteral(n, unused, isFloat) && isFloat;
}

// Whether `n` can be an operand of a step, and whether it is sure to give a float (a float
// literal or a plan), which makes its parent a float operator.
bool eligible(const Node* n, bool& certain, uint32_t& depth) {
    double unused;
    certain = false;
    if (auto* p = dynamic_cast<const FloatPlanNode*>(n)) {
        if (!p->steps) return false;
        certain = true;
        depth = p->stepDepth;
        return true;
    }
    if (numericLiteral(n, unused, certain)) return true;
    if (dynamic_cast<const VarAccessNode*>(n)) return true;
    return dynamic_cast<const BinOpNode*>(n) && withoutEffects(n, effectScanDepth);
}

// The operand `eligible` accepted; a plan below gives its steps up.
Operand take(Node* n) {
    Operand o;
    bool isFloat;
    if (auto* p = dynamic_cast<FloatPlanNode*>(n)) {
        o.kind = Leaf::Step;
        o.step = std::move(p->steps);
    } else if (numericLiteral(n, o.constant, isFloat)) {
        o.kind = Leaf::Const;
    } else if (auto* var = dynamic_cast<VarAccessNode*>(n)) {
        o.kind = Leaf::Var;
        o.slot = &var->binding.var;
    } else {
        o.kind = Leaf::Node;
        o.node = n;
    }
    return o;
}

} // namespace

NodePtr withFloatPlan(NodePtr tree) {
    auto* b = dynamic_cast<BinOpNode*>(tree.get());
    if (!b || !isArithmetic(b->op)) return tree;
    bool leftFloat, rightFloat;
    uint32_t leftDepth = 0, rightDepth = 0;
    // Both operands are checked before either gives anything up, the cheap test first.
    if (!surelyFloat(b->left.get()) && !surelyFloat(b->right.get())) return tree;
    if (!eligible(b->left.get(), leftFloat, leftDepth) ||
        !eligible(b->right.get(), rightFloat, rightDepth) || !(leftFloat || rightFloat))
        return tree;
    const uint32_t depth = 1 + std::max(leftDepth, rightDepth);
    if (depth > maxStepDepth) return tree;
    Operand l = take(b->left.get());
    Operand r = take(b->right.get());
    auto steps = withOp(b->op, [&](auto o) -> std::unique_ptr<FloatStep> {
        if constexpr (isArithmetic(o()))
            return floatOp<o()>(l, r);
        else
            return nullptr; // refused above
    });
    return makeNode<FloatPlanNode>(std::move(tree), std::move(steps), depth);
}

const FloatPlanNode* floatPlanOf(const Node* expr) {
    auto* p = dynamic_cast<const FloatPlanNode*>(expr);
    return p && p->steps ? p : nullptr;
}

bool literalNumber(const Value& v, double& out) {
    if (floatOperand(v, out)) return true;
    if (v.type() != Type::Float) return false;
    // Only the operators' float path reads such a text, and it reads it with this conversion; a
    // number a result would be written as is held as one already.
    try {
        out = v.toDouble();
    } catch (const std::exception&) {
        return false;
    }
    return std::isfinite(out);
}

const Node* plainTree(const Node* expr) {
    auto* p = dynamic_cast<const FloatPlanNode*>(expr);
    return p ? p->tree.get() : expr;
}

void assignFloatPlan(Binding& b, const FloatPlanNode& expr, Context& ctx) {
    double d;
    if (expr.steps->eval(ctx, d) && !b.var.isAbsent()) [[likely]] {
        b.var.assignHeldFloat(d);
        return;
    }
    Context::setVar(b, expr.tree->eval(ctx));
}

namespace {

// An operand of a checked step, read as the operator nodes read it: a number held as one and not
// typed "string"; `isFloat` when it is typed "float".
inline bool checkedOperand(const Value& v, double& out, bool& isFloat) noexcept {
    const Type t = v.type();
    isFloat = t == Type::Float;
    return t != Type::String && v.numeric(out);
}

// What an operand of a checked step is: a variable, a numeric literal, a plan's steps (whose
// result is a float), or an operator subtree, tried as checked steps and else computed by its
// node (an integer subtree such as `2 * i + 1`).
enum class Part : uint8_t { Var, Const, Plan, Sub };

struct CheckedPart {
    Part kind = Part::Const;
    const Value* slot = nullptr;      // Var
    double constant = 0;              // Const
    bool constantFloat = false;       // Const
    const FloatStep* plan = nullptr;  // Plan: owned by the plan node in the tree
    std::unique_ptr<FloatStep> steps; // Sub, or null when it has none
    Node* node = nullptr;             // Sub
    mutable bool byNode = false;      // Sub: its node gave an integer last time
};

template <Part P>
[[gnu::always_inline]] inline bool partValue(const CheckedPart& o, Context& ctx, double& out,
                                             bool& isFloat) {
    if constexpr (P == Part::Var) {
        return checkedOperand(*o.slot, out, isFloat);
    } else if constexpr (P == Part::Const) {
        out = o.constant;
        isFloat = o.constantFloat;
        return true;
    } else if constexpr (P == Part::Plan) {
        isFloat = true;
        return o.plan->eval(ctx, out);
    } else {
        if (!o.byNode && o.steps && o.steps->eval(ctx, out)) {
            isFloat = true;
            return true;
        }
        const Value v = o.node->eval(ctx);
        const bool ok = checkedOperand(v, out, isFloat);
        o.byNode = !isFloat;
        return ok;
    }
}

template <Op O, Part L, Part R> class CheckedOp final : public FloatStep {
public:
    CheckedOp(CheckedPart l, CheckedPart r) : left(std::move(l)), right(std::move(r)) {}
    bool eval(Context& ctx, double& out) const override {
        double a, b;
        bool af, bf;
        if (!partValue<L>(left, ctx, a, af) || !partValue<R>(right, ctx, b, bf) || !(af || bf))
            return false;
        return Value::heldFloat(floatArith<O>(a, b), out);
    }

private:
    CheckedPart left, right;
};

template <Op O> std::unique_ptr<FloatStep> checkedOp(CheckedPart& l, CheckedPart& r) {
    return withKind<Part::Var, Part::Const, Part::Plan, Part::Sub>(l.kind, [&](auto lk) {
        return withKind<Part::Var, Part::Const, Part::Plan, Part::Sub>(
            r.kind, [&](auto rk) -> std::unique_ptr<FloatStep> {
                return std::make_unique<CheckedOp<O, decltype(lk)::value, decltype(rk)::value>>(
                    std::move(l), std::move(r));
            });
    });
}

std::unique_ptr<FloatStep> checkedSteps(Node* n, uint32_t levels);

// `n` as an operand of a checked step; false when it cannot be one.
bool checkedPart(Node* n, uint32_t levels, CheckedPart& o) {
    if (auto* p = dynamic_cast<FloatPlanNode*>(n)) {
        if (!p->steps) return false;
        o.kind = Part::Plan;
        o.plan = p->steps.get();
        return true;
    }
    if (numericLiteral(n, o.constant, o.constantFloat)) {
        o.kind = Part::Const;
        return true;
    }
    if (auto* var = dynamic_cast<VarAccessNode*>(n)) {
        o.kind = Part::Var;
        o.slot = &var->binding.var;
        return true;
    }
    auto* b = dynamic_cast<BinOpNode*>(n);
    if (!b || !isArithmetic(b->op) || levels == 0) return false;
    o.kind = Part::Sub;
    o.node = n;
    o.steps = checkedSteps(n, levels - 1);
    return o.steps != nullptr;
}

// The checked steps of an arithmetic operator over variables, literals, plans and such operators,
// or null. Everything in it is free of effects, so computing part of it twice changes nothing.
std::unique_ptr<FloatStep> checkedSteps(Node* n, uint32_t levels) {
    auto* b = dynamic_cast<BinOpNode*>(n);
    if (!b || !isArithmetic(b->op)) return nullptr;
    CheckedPart l, r;
    if (!checkedPart(b->left.get(), levels, l) || !checkedPart(b->right.get(), levels, r))
        return nullptr;
    if (l.kind == Part::Const && r.kind == Part::Const) return nullptr;
    return withOp(b->op, [&](auto o) -> std::unique_ptr<FloatStep> {
        if constexpr (isArithmetic(o()))
            return checkedOp<o()>(l, r);
        else
            return nullptr; // refused above
    });
}

} // namespace

FloatAssign::FloatAssign(Node* expr) {
    if (!floatPlanOf(expr)) steps = checkedSteps(expr, maxStepDepth);
}

FloatAssign::~FloatAssign() = default;

bool FloatAssign::assign(Binding& b, Context& ctx) const {
    double d;
    if (!steps->eval(ctx, d) || b.var.isAbsent()) return false;
    b.var.assignHeldFloat(d);
    return true;
}

} // namespace zivorev
