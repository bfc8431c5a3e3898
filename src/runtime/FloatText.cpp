#include "FloatText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace zivorev {

namespace {

constexpr double million = 1e6;

// |x| * 10^6 rounded to an integer the way printf "%f" rounds: the exact binary value, ties to
// even. `a` is |x|, at most sixDecimalLimit, so the product stays below 2^53.
//
// p = a * 10^6 is rounded; fma gives its error e exactly, so a * 10^6 == p + e. With t = floor(p)
// the exact product lies against the midpoint t + 1/2 as (p - t - 1/2) + e does: p - t is exact,
// and where subtracting 1/2 or adding e rounds, the other term is so much larger that the sign
// survives (and a sum rounds to zero only when it is exactly zero). Below 10^-7 the result is 0
// whatever the rounding, and skipping those keeps e clear of the subnormal range, where it would
// not be exact.
uint64_t millionths(double a) noexcept {
    if (a < 1e-7) return 0;
    const double p = a * million;
    const double e = std::fma(a, million, -p);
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
    uint64_t whole = n / 1000000;
    uint32_t frac = uint32_t(n % 1000000);

    // printf puts a "-" before every negative number, even one that rounds to zero.
    char* p = buf;
    if (std::signbit(x)) *p++ = '-';
    char digits[12];
    int count = 0;
    do {
        digits[count++] = char('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    while (count > 0)
        *p++ = digits[--count];

    if (frac != 0) {
        int places = 6;
        while (frac % 10 == 0) {
            frac /= 10;
            --places;
        }
        *p++ = '.';
        for (int i = places - 1; i >= 0; --i) {
            p[i] = char('0' + frac % 10);
            frac /= 10;
        }
        p += places;
    }
    return size_t(p - buf);
}

std::string sixDecimalText(double x) {
    char fast[sixDecimalBufferSize];
    if (const size_t n = writeSixDecimal(x, fast)) return std::string(fast, n);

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
