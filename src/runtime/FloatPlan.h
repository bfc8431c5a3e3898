#pragma once
// Float arithmetic computed on bare doubles. An arithmetic operator with a float literal for an
// operand, or with such an operator below it, gives a float result whenever its operands are
// numbers: a tree of them over variables and literals then runs as a small tree of steps on
// doubles, each rounded to six decimals as a float result is, without building a value per
// operator. A step that meets anything else (text, a string-typed operand, a result that would be
// kept as text) gives up, and the operator tree computes the whole expression instead. Nothing in
// such a tree has an effect, so computing part of it twice changes nothing a script could see; and
// the steps run in the tree's order, so an error raised on the way is the one the tree raises.
#include "Node.h"

#include <utility>

namespace zivorev {

// `tree`, as BinOpNode::make built it, or a node that computes it as float steps where it can.
NodePtr withFloatPlan(NodePtr tree);

class FloatPlanNode;
// The expression as withFloatPlan built it with float steps, or null.
const FloatPlanNode* floatPlanOf(const Node* expr);
// The number an operator reads from the literal `v` as a double: a number held as one and not
// typed "string", or a literal typed "float" that keeps its own text ("2.0"), read once; false for
// anything else, and for such a text beyond the doubles.
bool literalNumber(const Value& v, double& out);

// The operator tree `expr` computes: `expr` itself, or the tree behind its float steps.
const Node* plainTree(const Node* expr);
// `b = expr` for an expression floatPlanOf gave: the result goes into the variable in place.
void assignFloatPlan(Binding& b, const FloatPlanNode& expr, Context& ctx);

class FloatStep;
class IntPlan;

// `b = expr` for an arithmetic expression without a float literal (`total / i`, `(x + k / x) /
// 2`), over variables and literals: float steps that check at run time, as the operators do, that
// each operator gets a float-typed operand and no string-typed one. They run after the integer
// plan declined; once they worked, the assignment's integer plan is parked here, so that they go
// first without a test that integer assignments would pay, until they decline.
class FloatAssign {
public:
    explicit FloatAssign(Node* expr);
    ~FloatAssign();
    FloatAssign(const FloatAssign&) = delete;
    FloatAssign& operator=(const FloatAssign&) = delete;

    // With `plan` declined or null: true when the steps assigned the variable.
    bool run(Binding& b, Context& ctx, const IntPlan*& plan) {
        if (!steps) return false;
        if (assign(b, ctx)) [[likely]] {
            if (plan) std::swap(plan, parked);
            return true;
        }
        if (parked) std::swap(plan, parked);
        return false;
    }

private:
    bool assign(Binding& b, Context& ctx) const;
    std::unique_ptr<FloatStep> steps; // null where the expression has no such steps
    const IntPlan* parked = nullptr;  // the assignment's integer plan while the steps go first
};

} // namespace zivorev
