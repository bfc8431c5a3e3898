#pragma once
// What every operator does, written once: the fast paths that the virtual machine inlines into
// its instructions, and the general case behind them (text, mixed types, conversions, errors),
// out of line. The compiler folds constants with these same functions, so a folded result is the
// result the instruction would have given.
//
// The type rules, in order: `&&` and `||` test both texts for "true". A comparison of two values
// typed "string" compares their bytes; any other compares them as numbers. `+` with an operand
// typed "string" joins the texts (the result is typed "string"). Other arithmetic is float
// arithmetic when an operand is typed "float", else 32-bit integer arithmetic that wraps.
#include "FloatArith.h"
#include "IntArith.h"
#include "Operator.h"
#include "Value.h"

namespace zivorev::ops {

// How a hint names the operator: "'+'".
constexpr const char* operatorName(Op op) {
    constexpr const char* names[] = {"'+'",  "'-'", "'*'", "'/'",  "'%'", "'=='",
                                     "'!='", "'<'", "'>'", "'&&'", "'||'"};
    return names[int(op)];
}

// The general case, on any two values; `l` may be taken over (a sum appends to it in place).
template <Op O> Value apply(Value l, const Value& r) {
    if constexpr (O == Op::And) {
        return Value::ofBool(l.isTrue() && r.isTrue());
    } else if constexpr (O == Op::Or) {
        return Value::ofBool(l.isTrue() || r.isTrue());
    } else if constexpr (isComparison(O)) {
        if (l.type() == Type::String && r.type() == Type::String) {
            TextBuf lb, rb;
            return Value::ofBool(ordered<O>(l.text(lb).compare(r.text(rb)), 0));
        }
        const double a = toDoubleFor(l, operatorName(O));
        return Value::ofBool(ordered<O>(a, toDoubleFor(r, operatorName(O))));
    } else {
        if (O == Op::Add && (l.type() == Type::String || r.type() == Type::String)) {
            TextBuf buf;
            l.appendText(r.text(buf));
            l.setType(Type::String);
            return l;
        }
        if (l.type() == Type::Float || r.type() == Type::Float) {
            const double a = toDoubleFor(l, operatorName(O));
            return Value::ofFloat(textFloatArith<O>(a, toDoubleFor(r, operatorName(O))));
        }
        const int32_t a = toIntFor(l, operatorName(O));
        return Value::ofInt(Type::Int, intArith<O>(a, toIntFor(r, operatorName(O))));
    }
}

// Two values typed "string" compare their bytes, read in place; texts of different lengths are
// never equal, which answers most tests of equality without reading them.
template <Op O> inline bool textOrder(const Value& l, const Value& r) {
    TextBuf lb, rb;
    if constexpr (O == Op::Equal) return l.text(lb) == r.text(rb);
    if constexpr (O == Op::NotEqual) return l.text(lb) != r.text(rb);
    return ordered<O>(l.text(lb).compare(r.text(rb)), 0);
}

// Everything but plain integers. Numbers held as numbers, where the operator works on doubles,
// are answered without reading any text; the rest goes on to the general case. `owned` is the
// left value when it is a temporary that may be taken over, else null.
template <Op O> [[gnu::noinline]] Value slow(const Value& l, const Value& r, Value* owned) {
    if constexpr (isComparison(O)) {
        if (l.type() == Type::String && r.type() == Type::String)
            return Value::ofBool(textOrder<O>(l, r));
    }
    if constexpr (isArithmetic(O) || isComparison(O)) {
        double a, b;
        if (Value::numericOperands(l, r, isComparison(O), a, b)) {
            if constexpr (isArithmetic(O))
                return Value::ofFloat(floatArith<O>(a, b));
            else
                return Value::ofBool(ordered<O>(a, b));
        }
    }
    return apply<O>(owned ? std::move(*owned) : Value(l), r);
}

// A comparison's truth, for a test that jumps on it.
template <Op O> [[gnu::noinline]] bool slowTest(const Value& l, const Value& r) {
    if (l.type() == Type::String && r.type() == Type::String) return textOrder<O>(l, r);
    double a, b;
    if (Value::numericOperands(l, r, true, a, b)) return ordered<O>(a, b);
    return apply<O>(Value(l), r).isTrue();
}

// The operator on two present values: plain integers inline, the rest out of line.
template <Op O> inline Value binary(const Value& l, const Value& r, Value* owned) {
    if constexpr (isArithmetic(O)) {
        if (Value::bothPlainInts(l, r)) [[likely]]
            return Value::ofInt(Type::Int, intArith<O>(l.heldInt(), r.heldInt()));
    } else if constexpr (isComparison(O)) {
        if (Value::bothComparableInts(l, r)) [[likely]]
            return Value::ofBool(ordered<O>(l.heldInt(), r.heldInt()));
    }
    return slow<O>(l, r, owned);
}

template <Op O> inline bool test(const Value& l, const Value& r) {
    static_assert(isComparison(O));
    if (Value::bothComparableInts(l, r)) [[likely]]
        return ordered<O>(l.heldInt(), r.heldInt());
    return slowTest<O>(l, r);
}

// Any operator, chosen at run time: for constant folding and the rare instruction.
Value binaryAny(Op op, const Value& l, const Value& r, Value* owned);

// `name++` on the variable's value `slot`: the value before, always typed "int"; the variable
// keeps its type name. Throws "stoi" for a text that is no integer.
[[gnu::noinline]] int32_t slowIncrement(Value& slot);
inline int32_t increment(Value& slot) {
    int32_t n;
    if (!slot.plainInt(n)) [[unlikely]]
        return slowIncrement(slot);
    slot.setHeldInt(int32_t(uint32_t(n) + 1u)); // wraps, as `+` does
    return n;
}

} // namespace zivorev::ops
