// The float remainder computed without the maths library, against std::fmod: the same bits over
// millions of operand pairs, and the exact product error against a wide integer product.
#include "runtime/FloatArith.h"
#include "SampleScale.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace zivorev {
namespace {

constexpr int scale = sampleScale;

__extension__ using Wide = __int128;
__extension__ using UWide = unsigned __int128;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

uint64_t bits(double d) {
    return std::bit_cast<uint64_t>(d);
}

std::string describe(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", d);
    return buf;
}

// Checks a pair with every combination of signs, and keeps the first few failures.
class Checker {
public:
    void check(double a, double b) {
        for (double x : {a, -a})
            for (double y : {b, -b})
                one(x, y);
    }

    void expectClean(uint64_t minimumChecked) const {
        EXPECT_EQ(failures, 0u) << failures << " of " << checked << " pairs differ:\n" << report;
        EXPECT_GE(checked, minimumChecked);
    }

    uint64_t checked = 0;

private:
    void one(double a, double b) {
        ++checked;
        const double want = std::fmod(a, b);
        const double got = floatRemainder(a, b);
        const bool same = std::isnan(want) ? std::isnan(got) : bits(want) == bits(got);
        if (same) return;
        if (++failures <= 10)
            report += describe(a) + " % " + describe(b) + ": fmod " + describe(want) + ", got " +
                      describe(got) + "\n";
    }

    uint64_t failures = 0;
    std::string report;
};

double randomIn(std::mt19937_64& rng, int minExponent, int maxExponent) {
    const double mantissa = 1.0 + double(rng() >> 12) * 0x1p-52;
    const int e = minExponent + int(rng() % uint64_t(maxExponent - minExponent + 1));
    return std::ldexp(mantissa, e);
}

TEST(FloatArith, RandomBitPatterns) {
    std::mt19937_64 rng(11);
    Checker c;
    const int n = 250000 / scale;
    for (int i = 0; i < n; ++i)
        c.check(std::bit_cast<double>(rng()), std::bit_cast<double>(rng()));
    c.expectClean(uint64_t(n) * 4);
}

// Quotients from below one to beyond the fast method's limit, at every magnitude of the divisor.
TEST(FloatArith, QuotientsOfEverySize) {
    std::mt19937_64 rng(12);
    Checker c;
    const int perExponent = 2000 / scale;
    for (int e = -1074; e <= 1023; e += 7) {
        for (int i = 0; i < perExponent; ++i) {
            const double b = randomIn(rng, e, e);
            const double a = b * randomIn(rng, -3, 30);
            if (std::isfinite(a)) c.check(a, b);
        }
    }
    c.expectClean(uint64_t(perExponent) * 1000);
}

// Dividends at, just below and just above whole multiples of the divisor: where the rounded
// quotient carries to the next integer, and where the remainder is zero.
TEST(FloatArith, NearMultiples) {
    std::mt19937_64 rng(13);
    Checker c;
    const int n = 100000 / scale;
    for (int i = 0; i < n; ++i) {
        const double b = randomIn(rng, -40, 40);
        const double k = double(1 + rng() % (uint64_t(1) << (1 + rng() % 30)));
        const double a = k * b;
        c.check(a, b);
        double up = a, down = a;
        for (int s = 0; s < 3; ++s) {
            up = std::nextafter(up, inf);
            down = std::nextafter(down, 0.0);
            c.check(up, b);
            c.check(down, b);
        }
    }
    // Quotients around the limit 2^26, and small integers of every kind.
    for (double k : {67108863.0, 67108864.0, 67108865.0, 33554432.0, 1.0, 2.0, 3.0})
        for (double b : {1.0, 0.1, 9.75, 1.5, 3.0, 0x1p-960, 0x1.8p-961, 0x1p-1000}) {
            double a = std::nextafter(std::nextafter(k * b, 0.0), 0.0);
            for (int s = 0; s < 5; ++s, a = std::nextafter(a, inf))
                c.check(a, b);
        }
    for (int a = -300; a <= 300; ++a)
        for (int b = -20; b <= 20; ++b)
            c.check(a * 0.25, b * 0.5);
    c.expectClean(uint64_t(n) * 28);
}

// Decimal operands as scripts write them: multiples of tenths and hundredths.
TEST(FloatArith, DecimalOperands) {
    std::mt19937_64 rng(14);
    Checker c;
    const int n = 400000 / scale;
    for (int i = 0; i < n; ++i) {
        const double a = double(rng() % 100000000) / 1000.0;
        const double b = double(1 + rng() % 100000) / 100.0;
        c.check(a, b);
    }
    c.expectClean(uint64_t(n) * 4);
}

TEST(FloatArith, ZerosSubnormalsAndLimits) {
    std::mt19937_64 rng(15);
    Checker c;
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double smallestNormal = std::numeric_limits<double>::min();
    const double largest = std::numeric_limits<double>::max();
    const double edges[] = {0.0,
                            tiny,
                            smallestNormal,
                            std::nextafter(smallestNormal, 0.0),
                            remainderDivisorFloor,
                            std::nextafter(remainderDivisorFloor, 0.0),
                            remainderDividendLimit,
                            std::nextafter(remainderDividendLimit, inf),
                            largest,
                            inf,
                            nan,
                            1.0,
                            0.75,
                            1e-300,
                            1e300};
    for (double a : edges)
        for (double b : edges)
            c.check(a, b);
    const int n = 50000 / scale;
    for (int i = 0; i < n; ++i) {
        c.check(std::bit_cast<double>(rng() & 0x000fffffffffffffu),
                std::bit_cast<double>(rng() & 0x000fffffffffffffu));
        c.check(randomIn(rng, -1022, -900), std::bit_cast<double>(rng() & 0x000fffffffffffffu));
        c.check(randomIn(rng, 900, 1023), randomIn(rng, 900, 1023));
    }
    c.expectClean(uint64_t(n) * 12);

    EXPECT_EQ(bits(floatRemainder(-0.0, 2.0)), bits(-0.0));
    EXPECT_EQ(bits(floatRemainder(-4.0, 2.0)), bits(-0.0));
    EXPECT_EQ(bits(floatRemainder(4.0, -2.0)), bits(0.0));
    EXPECT_TRUE(std::isnan(floatRemainder(1.0, 0.0)));
    EXPECT_TRUE(std::isnan(floatRemainder(inf, 1.0)));
    EXPECT_EQ(floatRemainder(5.5, inf), 5.5);
}

// productError against the product computed on integers: wide = m * 2^e with a 53-bit m, and
// narrow an integer of up to 26 bits, so the exact product is (m * narrow) * 2^e.
TEST(FloatArith, ProductErrorIsExact) {
    std::mt19937_64 rng(16);
    uint64_t failures = 0;
    std::string report;
    const int n = 1000000 / scale;
    for (int i = 0; i < n; ++i) {
        const double wide = randomIn(rng, -900, 900);
        const double narrow = double(1 + rng() % (uint64_t(1) << (1 + rng() % 26)));
        const double p = wide * narrow;
        const double error = productError(wide, narrow, p);
        int e;
        const double m = std::frexp(wide, &e); // wide == m * 2^e, 0.5 <= m < 1
        const auto mantissa = uint64_t(std::ldexp(m, 53));
        const UWide exact = (UWide)mantissa * uint64_t(narrow);
        // p + error, both multiples of 2^(e - 53), as an integer of that unit.
        const auto pUnits = (UWide)std::ldexp(p, 53 - e);
        const double errorUnits = std::ldexp(error, 53 - e);
        const auto sum = (Wide)pUnits + (Wide)errorUnits;
        if (errorUnits != std::trunc(errorUnits) || sum != (Wide)exact) {
            if (++failures <= 10) report += describe(wide) + " * " + describe(narrow) + "\n";
        }
    }
    EXPECT_EQ(failures, 0u) << report;
}

} // namespace
} // namespace zivorev
