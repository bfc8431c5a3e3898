#pragma once
// Exact float operations the operators and the six-decimal rounding need on every float result,
// written so that they inline and never call into the maths library on the common path.
#include "Operator.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace zivorev {

// The exact methods count on each operation being rounded to a double on its own: no wider
// intermediate precision, and (see CMakeLists.txt) no contraction into fused operations.
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must be evaluated in double precision");

// The exact error of the rounded product p = wide * narrow, so that wide * narrow == p + error.
// `narrow` must be an integer of at most 26 significant bits, |wide| below 2^990 and |p| either 0
// or at least 2^-960 (no overflow in the split, no underflow in the partial products).
//
// Where the target fuses multiply and add in hardware, the fused operation gives the error
// directly. Elsewhere Dekker's product does, with `wide` split into two halves of at most 26
// significant bits: both partial products with `narrow` are exact, and so is the sum below. Such a
// target has no fused instruction the compiler could contract this sequence into.
inline double productError(double wide, double narrow, double p) noexcept {
#if defined(FP_FAST_FMA) || defined(__FP_FAST_FMA)
    return std::fma(wide, narrow, -p);
#else
    const double split = 134217729.0 * wide; // 2^27 + 1
    const double high = split - (split - wide);
    const double low = wide - high;
    return (high * narrow - p) + low * narrow;
#endif
}

// Beyond these bounds, or for a quotient of 2^26 or more, floatRemainder leaves the work to fmod.
inline constexpr double remainderDividendLimit = 0x1p990;
inline constexpr double remainderDivisorFloor = 0x1p-960;
inline constexpr double remainderQuotientLimit = 0x1p26;

[[gnu::cold, gnu::noinline]] double libmRemainder(double a, double b) noexcept;

// std::fmod(a, b), bit for bit: nan, inf, -0 and every sign as fmod gives them.
//
// With A = |a| and B = |b| normal and the quotient below 2^26, the true quotient Q = floor(A / B)
// is q = trunc(fl(A / B)) or q - 1: rounding the division can carry it up to the next integer,
// never below Q, since Q is a double. T = A - q * B is then a multiple of B's unit in the last
// place no larger than B in magnitude, so a double, and it is computed exactly: with q * B =
// ph + pl exactly, A - ph is exact by Sterbenz's lemma (ph lies within a factor of two of A) and
// (A - ph) - pl is T itself. T is the remainder when q = Q, and the remainder less B when q = Q +
// 1, which is then negative; adding B back is exact for the same reason. A fused multiply-add
// gives T in one step. fmod gives the result the sign of a, zero included.
inline double floatRemainder(double a, double b) noexcept {
    const double dividend = std::fabs(a), divisor = std::fabs(b);
    if (dividend < divisor) return a; // also b infinite and a finite; false for any nan
    if (!(dividend <= remainderDividendLimit) || !(divisor >= remainderDivisorFloor)) [[unlikely]]
        return libmRemainder(a, b);
    const double ratio = dividend / divisor;
    if (!(ratio < remainderQuotientLimit)) [[unlikely]]
        return libmRemainder(a, b);
    const double q = double(int32_t(ratio));
#if defined(FP_FAST_FMA) || defined(__FP_FAST_FMA)
    double r = std::fma(-q, divisor, dividend);
#else
    const double ph = q * divisor;
    double r = (dividend - ph) - productError(divisor, q, ph);
#endif
    if (r < 0) r += divisor;
    return std::copysign(r, a);
}

// An arithmetic operator on doubles, before the result is rounded to six decimals.
template <Op O> inline double floatArith(double a, double b) noexcept {
    static_assert(isArithmetic(O));
    if constexpr (O == Op::Add) return a + b;
    if constexpr (O == Op::Sub) return a - b;
    if constexpr (O == Op::Mul) return a * b;
    if constexpr (O == Op::Div) return a / b;
    if constexpr (O == Op::Mod) return floatRemainder(a, b);
}

// floatArith on operands read from text, which may both be nan. Which nan a sum or a product keeps
// then is the compiler's choice of operand order, so it is fixed here: the right operand's for `+`
// and `*`, the left one's for `-` and `/`, as the machine's own operand order gives for a
// difference and a quotient. (Numbers held as numbers are never nan.)
template <Op O> inline double textFloatArith(double a, double b) noexcept {
    if constexpr (O != Op::Mod) {
        if (std::isnan(a) && std::isnan(b)) [[unlikely]]
            return O == Op::Add || O == Op::Mul ? b : a;
    }
    return floatArith<O>(a, b);
}

} // namespace zivorev
