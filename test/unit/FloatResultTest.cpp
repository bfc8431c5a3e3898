// The quick way an instruction holds a float result (Value::setFloatResult) against the way the
// general case holds it (Value::ofFloat): where the quick way takes a double, the same type name,
// representation and bits; where it declines, nothing changed, and only for the doubles it
// leaves to the general case.
#include "FloatSamples.h"
#include "runtime/Value.h"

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
constexpr double inf = std::numeric_limits<double>::infinity();

// Where the quick way must take x: below 2^31 - 1 in magnitude and no exact tie of the product.
bool mustTake(double x) {
    if (!(std::fabs(x) < 2147483647.0)) return false;
    const double p = x * 1e6;
    return std::fabs(p - std::nearbyint(p)) != 0.5;
}

class Checker {
public:
    void check(double x) {
        ++checked;
        // A destination of each kind the instructions write over: a register's last value (an
        // integer, a text), and a variable whose type name stays.
        one<false>(x, Value::ofInt(Type::Int, 7));
        one<false>(x, Value(Type::String, "some text to let go of"));
        one<true>(x, Value::ofInt(Type::Int, -3));
        one<true>(x, Value(Type::String, "held"));
        one<true>(x, Value::ofExactDouble(0.25));
    }
    void around(double x, int ulps) {
        forEachNeighbour(x, ulps, [this](double y) { check(y); });
    }
    void expectClean(uint64_t minimumChecked) const {
        EXPECT_EQ(failures, 0u) << failures << " checks of " << checked << " doubles fail:\n"
                                << report;
        EXPECT_GE(checked, minimumChecked);
    }
    uint64_t checked = 0;
    uint64_t taken = 0;

private:
    template <bool KeepType> void one(double x, Value start) {
        const Value before = start;
        Value expected = Value::ofFloat(x);
        if (KeepType) expected.setType(start.type());
        if (start.setFloatResult<KeepType>(x)) {
            ++taken;
            if (!start.identical(expected)) {
                TextBuf a, b;
                fail(x, "held as '" + std::string(start.text(a)) + "', ofFloat gives '" +
                            std::string(expected.text(b)) + "'");
            }
        } else {
            if (!start.identical(before)) fail(x, "declined but changed the value");
            if (mustTake(x)) fail(x, "declined");
        }
    }
    void fail(double x, const std::string& what) {
        ++failures;
        if (failures <= 10) report += describe(x) + ": " + what + "\n";
    }
    uint64_t failures = 0;
    std::string report;
};

TEST(FloatResult, RandomBitPatternsAndMagnitudes) {
    std::mt19937_64 rng(11);
    Checker c;
    const int n = 100000 / scale;
    for (int i = 0; i < n; ++i)
        c.check(std::bit_cast<double>(rng()));
    const int perExponent = 10000 / scale;
    for (int e = -1074; e <= 40; e += (e < -40 ? 37 : 1))
        for (int i = 0; i < perExponent; ++i) {
            const double mantissa = 1.0 + double(rng() >> 12) * 0x1p-52;
            c.check(randomSign(rng, std::ldexp(mantissa, e)));
        }
    c.expectClean(uint64_t(perExponent) * 100);
    EXPECT_GT(c.taken, c.checked);
}

// What arithmetic on held values gives: sums, differences, products, quotients and remainders of
// six-decimal numbers, which land on or beside six-decimal texts and their halfway points.
TEST(FloatResult, ResultsOfArithmetic) {
    std::mt19937_64 rng(12);
    Checker c;
    const int n = 300000 / scale;
    for (int i = 0; i < n; ++i) {
        const double range = std::ldexp(1.0, int(rng() % 32));
        const double a = randomSign(
            rng, std::round(double(rng() % (1u << 30)) / (1u << 30) * range * 1e6) / 1e6);
        const double b = randomSign(rng, double(rng() % 100000000) / 1e6);
        c.check(a + b);
        c.check(a - b);
        c.check(a * b);
        if (b != 0) {
            c.check(a / b);
            c.check(std::fmod(a, b));
        }
    }
    c.expectClean(uint64_t(n) * 3);
}

// Halfway between two six-decimal texts: exact ties (odd multiples of 1/128, whose product is a
// tie too) and the doubles nearest the decimal midpoints, whose products may round to a tie.
TEST(FloatResult, Ties) {
    std::mt19937_64 rng(13);
    Checker c;
    const int n = 100000 / scale;
    forEachTie(rng, n, 2147483648.0, [&](double x) { c.around(x, 1); });
    for (int i = 0; i < n; ++i) {
        const double k = double(rng() % 2147483648000000u);
        c.around(randomSign(rng, (k + 0.5) / 1e6), 2);
    }
    c.expectClean(uint64_t(n) * 11);
}

// Zero of either sign, what rounds to it, integers, and the edges of 32 bits and of the held range.
TEST(FloatResult, ZerosIntegersAndEdges) {
    Checker c;
    for (double x : {0.0,          1e-300,
                     1e-9,         4.999999e-7,
                     5e-7,         5.000001e-7,
                     1e-6,         1.0,
                     2.5,          1e6,
                     65536.0,      2147483646.999999,
                     2147483647.0, 2147483647.4999995,
                     2147483647.5, 2147483647.9999995,
                     2147483648.0, 2147483648.0000005,
                     2147483649.0, 4294967296.0,
                     8589934592.0, 1e15,
                     1e300})
        for (double s : {1.0, -1.0})
            c.around(s * x, 300);
    const double denorm = std::numeric_limits<double>::denorm_min();
    for (double x :
         {denorm, -denorm, std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
          -std::numeric_limits<double>::max(), inf, -inf, std::numeric_limits<double>::quiet_NaN(),
          -std::numeric_limits<double>::quiet_NaN()})
        c.check(x);
    for (int k = -100000; k <= 100000; ++k)
        c.check(double(k));
    c.expectClean(200000);

    Value v = Value::ofInt(Type::Int, 1);
    ASSERT_TRUE(v.setFloatResult(-1e-9));
    TextBuf buf;
    EXPECT_EQ(v.text(buf), "-0");
    EXPECT_EQ(v.type(), Type::Float);
}

} // namespace
} // namespace zivorev
