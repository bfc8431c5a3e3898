// The six-decimal value and text of a float, computed without printing, against the printf "%f"
// and strtod path they stand for: the same bits and the same bytes, over millions of doubles.
#include "runtime/FloatText.h"
#include "FloatSamples.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace zivorev {
namespace {

constexpr int scale = sampleScale;

constexpr double inf = std::numeric_limits<double>::infinity();

std::string printfText(double x) {
    char buf[400];
    const int len = std::snprintf(buf, sizeof buf, "%f", x);
    std::string t(buf, size_t(len));
    if (t.find('.') != std::string::npos) {
        while (t.back() == '0')
            t.pop_back();
        if (t.back() == '.') t.pop_back();
    }
    return t;
}

uint64_t bits(double d) {
    return std::bit_cast<uint64_t>(d);
}

std::string written(double x) {
    char buf[sixDecimalBufferSize];
    return std::string(buf, writeSixDecimal(x, buf));
}

// Checks one double and keeps the first few failures for the report.
class Checker {
public:
    void check(double x) {
        ++checked;
        const std::string text = printfText(x);
        if (sixDecimalText(x) != text) fail(x, "sixDecimalText gives '" + sixDecimalText(x) + "'");
        double value;
        if (!sixDecimalValue(x, value)) {
            if (std::fabs(x) <= sixDecimalLimit) fail(x, "refused within the limit");
            if (writeSixDecimal(x, buf) != 0) fail(x, "written although refused");
            return;
        }
        ++accepted;
        if (!(std::fabs(x) <= sixDecimalLimit)) fail(x, "accepted beyond the limit");
        const double readBack = std::strtod(text.c_str(), nullptr);
        if (bits(value) != bits(readBack))
            fail(x, "value " + describe(value) + ", strtod gives " + describe(readBack));
        if (written(x) != text) fail(x, "written as '" + written(x) + "'");
        // The value held in place of the text must give back itself and the same text.
        double again;
        if (!sixDecimalValue(value, again) || bits(again) != bits(value))
            fail(x, "the value read back does not give itself");
        if (written(value) != text)
            fail(x, "the value read back is written '" + written(value) + "'");
    }

    // Each double and its neighbours up to `ulps` steps away on both sides.
    void around(double x, int ulps) {
        forEachNeighbour(x, ulps, [this](double y) { check(y); });
    }

    void expectClean(uint64_t minimumChecked) const {
        EXPECT_EQ(failures, 0u) << failures << " of " << checked << " doubles differ:\n" << report;
        EXPECT_GE(checked, minimumChecked);
    }

    uint64_t checked = 0;
    uint64_t accepted = 0;

private:
    // Counts each double once, however many of its checks fail.
    void fail(double x, const std::string& what) {
        if (failedAt != checked) {
            failedAt = checked;
            ++failures;
        }
        if (++reported <= 10)
            report += describe(x) + " printf '" + printfText(x) + "': " + what + "\n";
    }

    char buf[sixDecimalBufferSize];
    uint64_t failures = 0;
    uint64_t failedAt = 0; // the count `checked` had at the last failure
    uint64_t reported = 0;
    std::string report;
};

TEST(FloatText, RandomBitPatterns) {
    std::mt19937_64 rng(1);
    Checker c;
    const int n = 100000 / scale;
    for (int i = 0; i < n; ++i)
        c.check(std::bit_cast<double>(rng()));
    c.expectClean(n);
    EXPECT_GT(c.accepted, 0u);
}

// Random mantissas in every binary magnitude from below the smallest normal to above the limit.
TEST(FloatText, RandomValuesAtEveryMagnitude) {
    std::mt19937_64 rng(2);
    Checker c;
    const int perExponent = 20000 / scale;
    for (int e = -1074; e <= 40; e += (e < -40 ? 37 : 1)) {
        for (int i = 0; i < perExponent; ++i) {
            const double mantissa = 1.0 + double(rng() >> 12) * 0x1p-52;
            c.check(randomSign(rng, std::ldexp(mantissa, e)));
        }
    }
    c.expectClean(uint64_t(perExponent) * 100);
}

// Doubles a few steps around decimals with up to six places: the values that texts read back to.
TEST(FloatText, AroundSixDecimalTexts) {
    std::mt19937_64 rng(3);
    Checker c;
    const int n = 200000 / scale;
    for (int k = 0; k < n; ++k)
        c.around(double(k) / 1e6, 2);
    for (int i = 0; i < n; ++i) {
        const uint64_t millionths = rng() % 8589934592000001u;
        c.around(randomSign(rng, double(millionths) / 1e6), 2);
    }
    c.expectClean(uint64_t(n) * 10);
}

// Halfway between two six-decimal texts. Exact ties are the doubles with exactly seven binary
// places (odd multiples of 1/128); printf rounds them to even. (k + 0.5) / 1e6 itself is rarely a
// double, so the doubles beside it come nearest to a tie from either side.
TEST(FloatText, Ties) {
    std::mt19937_64 rng(4);
    Checker c;
    const int n = 150000 / scale;
    forEachTie(rng, n, sixDecimalLimit, [&](double x) { c.around(x, 1); });
    for (int k = 0; k < n; ++k)
        c.around((k + 0.5) / 1e6, 2);
    for (int i = 0; i < n; ++i) {
        const double k = double(rng() % 8589934592000000u);
        c.around(randomSign(rng, (k + 0.5) / 1e6), 2);
    }
    c.expectClean(uint64_t(n) * 16);
}

TEST(FloatText, ZerosAndSubnormals) {
    std::mt19937_64 rng(5);
    Checker c;
    for (double x : {0.0, -0.0, 1e-9, -1e-9, 1e-7, -1e-7, 4.9999999e-7, 5e-7, -5e-7, 1e-6, -1e-6})
        c.around(x, 40);
    const double smallest = std::numeric_limits<double>::denorm_min();
    const double smallestNormal = std::numeric_limits<double>::min();
    for (double x : {smallest, smallestNormal, -smallest, -smallestNormal})
        c.around(x, 40);
    for (int i = 0; i < 10000; ++i)
        c.check(std::bit_cast<double>(rng() & 0x800fffffffffffffu));
    c.expectClean(10000);

    EXPECT_EQ(sixDecimalText(-0.0), "-0");
    EXPECT_EQ(sixDecimalText(-1e-9), "-0");
    double v = 1.0;
    ASSERT_TRUE(sixDecimalValue(-1e-9, v));
    EXPECT_EQ(bits(v), bits(-0.0));
}

// Where integers leave 32 bits, where a scaled integer would leave 53 bits, and the limit.
TEST(FloatText, LargeMagnitudes) {
    Checker c;
    for (double x : {2147483647.0, 2147483648.0, 2147483647.5, 2147483648.0000005, 4294967296.0,
                     9007199254.740992, 9007199254.740993, 9007199254.7409915})
        for (double s : {1.0, -1.0})
            c.around(s * x, 2000 / scale);
    for (double s : {1.0, -1.0})
        c.around(s * sixDecimalLimit, 2000 / scale);
    c.expectClean(8000 / scale);

    double v;
    EXPECT_TRUE(sixDecimalValue(sixDecimalLimit, v));
    EXPECT_TRUE(sixDecimalValue(-sixDecimalLimit, v));
    EXPECT_FALSE(sixDecimalValue(std::nextafter(sixDecimalLimit, inf), v));
    EXPECT_FALSE(sixDecimalValue(-std::nextafter(sixDecimalLimit, inf), v));
    EXPECT_FALSE(sixDecimalValue(9007199254.740992, v));
}

TEST(FloatText, NotFinite) {
    Checker c;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double largest = std::numeric_limits<double>::max();
    for (double x : {inf, -inf, nan, -nan, largest, -largest, 1e20, -1e300})
        c.check(x);
    c.expectClean(8);
    EXPECT_EQ(c.accepted, 0u);
    EXPECT_EQ(sixDecimalText(inf), "inf");
    EXPECT_EQ(sixDecimalText(-nan), "-nan");
    EXPECT_EQ(sixDecimalText(1e20), "100000000000000000000");
}

} // namespace
} // namespace zivorev
