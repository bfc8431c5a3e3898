#pragma once
// A float result's text is printf "%f" of the double with trailing zeros and a trailing point
// removed, and its numeric value is what strtod reads back from that text. Both follow from the
// double rounded to six decimals, so for ordinary magnitudes they are computed here without
// printing or parsing: the value kept between operations is the double read back, and the text is
// written only when someone asks for it.
//
// The exact method covers |x| <= 2^33 (8,589,934,592). There a double `d` read back from a six-
// decimal text is within half a millionth of it, so sixDecimalValue(d) == d and writing `d` gives
// the same text as writing the double it came from. Beyond that bound, and for inf and nan, callers
// use the printf and strtod path.
#include "FloatArith.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zivorev {

// Largest magnitude the exact method accepts.
inline constexpr double sixDecimalLimit = 8589934592.0; // 2^33

// Room for the longest text writeSixDecimal produces ("-8589934591.999999" is 18 bytes).
inline constexpr size_t sixDecimalBufferSize = 24;

namespace sixDecimal {

inline constexpr double million = 1e6;

// |x| * 10^6 exactly, split into the integer t = floor(p) of the rounded product p = |x| * 10^6
// and where the exact product lies against the midpoint t + 1/2. `a` is |x|, from 10^-7 to
// sixDecimalLimit, so the product stays below 2^53 and its error e (a * 10^6 == p + e) is exact.
// p - t is exact, and where subtracting 1/2 or adding e rounds, the other term is so much larger
// that the sign survives (and a sum rounds to zero only when it is exactly zero).
struct Scaled {
    int64_t whole;     // t
    double beyondHalf; // the sign of a * 10^6 - (t + 1/2)

    explicit Scaled(double a) noexcept {
        const double p = a * million;
        const double error = productError(a, million, p);
        whole = int64_t(p);
        beyondHalf = ((p - double(whole)) - 0.5) + error;
    }
    // Rounded the way printf "%f" rounds: the exact binary value, ties to even.
    int64_t rounded() const noexcept {
        return whole + int64_t(beyondHalf > 0 || (beyondHalf == 0 && (whole & 1) != 0));
    }
};

// Below this the text is "0" or "-0" whatever the rounding; skipping those keeps the product's
// error clear of the subnormal range, where it would not be exact.
inline constexpr double roundsToZero = 1e-7;

// Up to this magnitude x * 10^6 stays below 2^51, where adding and taking away 1.5 * 2^52 rounds
// a double to an integer, ties to even.
inline constexpr double nearLimit = 2147483648.0; // 2^31
inline constexpr double roundingBias = 6755399441055744.0;

// An exact tie of the rounded product p, from nearMillionths.
[[gnu::cold, gnu::noinline]] double tieMillionths(double x, double p, double r) noexcept;

// x * 10^6 rounded to an integer the way printf "%f" rounds (the exact binary value, ties to
// even), for |x| <= nearLimit. r is the rounded product p rounded to the nearest integer, and
// d = p - r is exact. Both are multiples of p's unit in the last place u, so |d| < 1/2 means
// |d| <= 1/2 - u, while the product's error is at most u / 2: r is then the integer nearest the
// exact product too. Only when p itself lies halfway does the error decide.
inline double nearMillionths(double x) noexcept {
    const double p = x * million;
    const double r = (p + roundingBias) - roundingBias;
    if (std::fabs(p - r) == 0.5) [[unlikely]]
        return tieMillionths(x, p, r);
    return r;
}

// nearMillionths(x) as `r` where the rounded product `p` is no exact tie; false at a tie, which
// tieMillionths(x, p, r) then settles, for a caller that keeps the tie out of its fast path.
inline bool untiedMillionths(double x, double& p, double& r) noexcept {
    p = x * million;
    r = (p + roundingBias) - roundingBias;
    return std::fabs(p - r) != 0.5;
}

// |x| * 10^6 rounded as printf rounds it, for |x| <= sixDecimalLimit.
inline int64_t millionths(double a) noexcept {
    if (a <= nearLimit) return int64_t(nearMillionths(a));
    return Scaled(a).rounded();
}

// sixDecimalValue beyond nearLimit.
[[gnu::noinline]] bool wideSixDecimalValue(double x, double& out) noexcept;

} // namespace sixDecimal

// The double that strtod gives for formatNumber(x), bit for bit, negative zero included. False
// (leaving `out` alone) when |x| > sixDecimalLimit or x is inf or nan.
//
// The integer is below 2^53, so it and 10^6 are exact, and one correctly rounded division gives the
// double nearest the decimal text, which is what strtod returns. Zero keeps the sign of x, as the
// text "-0" does.
inline bool sixDecimalValue(double x, double& out) noexcept {
    if (std::fabs(x) <= sixDecimal::nearLimit) [[likely]] {
        out = std::copysign(sixDecimal::nearMillionths(x) / sixDecimal::million, x);
        return true;
    }
    return sixDecimal::wideSixDecimalValue(x, out);
}

// Writes the bytes of formatNumber(x) into `buf`, without a terminating NUL, and returns their
// count; returns 0 and writes nothing when the exact method does not apply.
size_t writeSixDecimal(double x, char (&buf)[sixDecimalBufferSize]) noexcept;

// formatNumber(x): the fast writer where it applies, printf otherwise.
std::string sixDecimalText(double x);

// formatNumber(x) by printf "%f", then trailing zeros and a trailing point removed: the reference
// the fast methods are held to.
std::string printedSixDecimal(double x);

} // namespace zivorev
