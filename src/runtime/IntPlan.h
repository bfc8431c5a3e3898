#pragma once
// An integer expression on bare integers: the operators, integer literals, variables and array
// reads (`get`) of a subtree, as a small tree of operations specialised for their operands.
// A plan's result counts only where every variable and element it read held a plain integer;
// otherwise it declines and its tree runs instead. Running a plan has no effect but its
// errors (division and modulo by zero), which it raises at the point the tree would, so declining
// part-way and running the tree from the start is the same as having run the tree alone.
#include "Operator.h"
#include "Value.h"

#include <cstdint>
#include <memory>

namespace zivorev {

class Node;

// One operation of a plan. `declined` is set by a read that met something other than a plain
// integer; from then on the result is dropped, and an error that a bogus value could cause is
// never raised.
class IntExpr {
public:
    virtual ~IntExpr() = default;
    virtual int32_t eval(bool& declined) const = 0;
};

class IntPlan {
public:
    // Whether `n` can be an operand of a plan: an integer literal, a variable, or an expression
    // that has a plan of its own that yields an integer.
    static bool eligible(const Node* n);
    // The plan of `root`, an operator or a `get` whose operands are all eligible. The operands'
    // plans are given up to it.
    static std::unique_ptr<IntPlan> build(Node* root);
    // The plan `n` computes with, if it is an operator or a `get` that has one.
    static const IntPlan* of(const Node* n);

    // Computes the integer (0 or 1 for a comparison) into `out`; false, with nothing done, where
    // a variable or an element read is no plain integer, an array is missing or an index is out of
    // range.
    bool run(int32_t& out) const {
        bool declined = false;
        out = expr->eval(declined);
        return !declined;
    }
    // The value the expression's node would give for the result `n`, as far as its type is seen
    // by a declaration, an assignment or a condition: an element read keeps its own type name.
    Value valueOf(int32_t n) const {
        return comparison ? Value::ofBool(n != 0) : Value::ofInt(Type::Int, n);
    }

    bool comparison = false; // the result is a truth, 0 or 1
    uint32_t depth = 1;      // nesting of operators and reads, bounded when plans combine

    // For a parent's plan, which takes the operations in.
    std::unique_ptr<IntExpr> takeExpr() { return std::move(expr); }

private:
    std::unique_ptr<IntExpr> expr;
};

} // namespace zivorev
