#pragma once
// The 32-bit integer arithmetic and comparisons of the operators, shared by the operator nodes and
// the integer plans.
#include "Operator.h"

#include <cstdint>

namespace zivorev {

inline int32_t wrap(int64_t v) {
    return int32_t(uint32_t(uint64_t(v)));
}

// Throws "Division by zero" for `/`, "Modulo by zero" for `%`.
[[noreturn, gnu::noinline, gnu::cold]] void divisionByZero(Op op);

// Wrapping; INT_MIN / -1 wraps and INT_MIN % -1 is 0, so no machine division that can trap is ever
// executed.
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
    static_assert(isComparison(O));
    if constexpr (O == Op::Equal) return a == b;
    if constexpr (O == Op::NotEqual) return a != b;
    if constexpr (O == Op::Less) return a < b;
    if constexpr (O == Op::Greater) return a > b;
}

} // namespace zivorev
