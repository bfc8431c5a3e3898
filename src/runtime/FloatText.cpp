#include "FloatText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace zivorev {

namespace {

constexpr double million = 1e6;

constexpr char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The exact error of the rounded product p = a * 10^6, by Dekker's product: a is split into a high
// half of at most 26 significant bits and the rest, and 10^6 needs only 20 bits, so both partial
// products are exact and so is the sum below (no underflow: a >= 10^-7; no overflow: a <= 2^33).
// It is what a fused multiply-add gives, without a call into the maths library.
double productError(double a, double p) noexcept {
    const double split = 134217729.0 * a; // 2^27 + 1
    const double high = split - (split - a);
    const double low = a - high;
    return (high * million - p) + low * million;
}

// |x| * 10^6 rounded to an integer the way printf "%f" rounds: the exact binary value, ties to
// even. `a` is |x|, at most sixDecimalLimit, so the product stays below 2^53.
//
// p = a * 10^6 is rounded; e is its exact error, so a * 10^6 == p + e. With t = floor(p) the
// exact product lies against the midpoint t + 1/2 as (p - t - 1/2) + e does: p - t is exact, and
// where subtracting 1/2 or adding e rounds, the other term is so much larger that the sign
// survives (and a sum rounds to zero only when it is exactly zero). Below 10^-7 the result is 0
// whatever the rounding, and skipping those keeps e clear of the subnormal range, where it would
// not be exact.
uint64_t millionths(double a) noexcept {
    if (a < 1e-7) return 0;
    const double p = a * million;
    const double e = productError(a, p);
    const auto t = uint64_t(p);
    const double beyondHalf = (p - double(t) - 0.5) + e;
    if (beyondHalf > 0 || (beyondHalf == 0 && (t & 1) != 0)) return t + 1;
    return t;
}

} // namespace

bool sixDecimalValue(double x, double& out) noexcept {
    const double a = std::fabs(x);
    if (!(a <= sixDecimalLimit)) return false; // also nan
    // The integer is below 2^53, so it and 10^6 are exact, and one correctly rounded division
    // gives the double nearest the decimal text, which is what strtod returns. Zero keeps the
    // sign of x, as the text "-0" does.
    out = std::copysign(double(millionths(a)) / million, x);
    return true;
}

size_t writeSixDecimal(double x, char (&buf)[sixDecimalBufferSize]) noexcept {
    const double a = std::fabs(x);
    if (!(a <= sixDecimalLimit)) return 0;
    const uint64_t n = millionths(a);

    // Digits are written two at a time from the end: six decimals, the point, the whole part.
    char text[sixDecimalBufferSize];
    char* const end = text + sizeof text;
    char* p = end;
    uint32_t frac = uint32_t(n % 1000000);
    for (int i = 0; i < 3; ++i) {
        p -= 2;
        std::memcpy(p, digitPairs + 2 * (frac % 100), 2);
        frac /= 100;
    }
    *--p = '.';
    uint64_t whole = n / 1000000;
    while (whole >= 100) {
        p -= 2;
        std::memcpy(p, digitPairs + 2 * (whole % 100), 2);
        whole /= 100;
    }
    if (whole >= 10) {
        p -= 2;
        std::memcpy(p, digitPairs + 2 * whole, 2);
    } else {
        *--p = char('0' + whole);
    }
    // printf puts a "-" before every negative number, even one that rounds to zero.
    if (std::signbit(x)) *--p = '-';

    size_t length = size_t(end - p);
    if (n % 1000000 == 0) {
        length -= 7; // ".000000"
    } else {
        while (p[length - 1] == '0')
            --length;
    }
    std::memcpy(buf, p, length);
    return length;
}

std::string sixDecimalText(double x) {
    char fast[sixDecimalBufferSize];
    if (const size_t n = writeSixDecimal(x, fast)) return std::string(fast, n);
    return printedSixDecimal(x);
}

std::string printedSixDecimal(double x) {
    char buf[400]; // "%f" of the largest double is 316 characters
    const int len = std::snprintf(buf, sizeof buf, "%f", x);
    if (len < 0) return std::string();
    std::string_view t(buf, size_t(len) < sizeof buf ? size_t(len) : sizeof buf - 1);
    if (t.find('.') != std::string_view::npos) {
        while (t.back() == '0')
            t.remove_suffix(1);
        if (t.back() == '.') t.remove_suffix(1);
    }
    return std::string(t);
}

} // namespace zivorev
