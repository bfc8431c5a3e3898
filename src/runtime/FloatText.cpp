#include "FloatText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace zivorev {

namespace {

constexpr char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

} // namespace

namespace sixDecimal {

// p lies halfway between two integers and r is the even one. The exact product p + e decides:
// beyond p, away from r, it rounds to the other neighbour; an exact tie stays even. Here
// |x| >= 5 * 10^-7, so the product's error is exact.
double tieMillionths(double x, double p, double r) noexcept {
    const double error = productError(x, million, p);
    const double d = p - r;
    if (d > 0 ? error > 0 : error < 0) return r + 2 * d;
    return r;
}

bool wideSixDecimalValue(double x, double& out) noexcept {
    const double a = std::fabs(x);
    if (!(a <= sixDecimalLimit)) return false; // also nan
    out = std::copysign(double(Scaled(a).rounded()) / million, x);
    return true;
}

} // namespace sixDecimal

size_t writeSixDecimal(double x, char (&buf)[sixDecimalBufferSize]) noexcept {
    const double a = std::fabs(x);
    if (!(a <= sixDecimalLimit)) return 0;
    const auto n = uint64_t(sixDecimal::millionths(a));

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
