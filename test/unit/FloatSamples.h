#pragma once
// What the float unit tests share: how a failing double is shown, a random sign, neighbours and
// exact ties.
#include "SampleScale.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace zivorev {

// A double as its exact hexadecimal value and its bits.
inline std::string describe(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a (0x%016llx)", d,
                  static_cast<unsigned long long>(std::bit_cast<uint64_t>(d)));
    return buf;
}

inline double randomSign(std::mt19937_64& rng, double x) {
    return (rng() & 1) ? -x : x;
}

// x and its neighbours up to `ulps` steps away on both sides, given to `take`.
template <typename Take> void forEachNeighbour(double x, int ulps, Take take) {
    take(x);
    double up = x, down = x;
    for (int i = 0; i < ulps; ++i) {
        up = std::nextafter(up, std::numeric_limits<double>::infinity());
        down = std::nextafter(down, -std::numeric_limits<double>::infinity());
        take(up);
        take(down);
    }
}

// Exact ties of the rounding to six decimals, the odd multiples of 1/128 (whose product by 10^6
// is a tie too), given to `take`: the first n in order, then n at random below `limit` in
// magnitude, with random signs.
template <typename Take> void forEachTie(std::mt19937_64& rng, int n, double limit, Take take) {
    for (int q = 1; q < 2 * n; q += 2)
        take(q / 128.0);
    for (int i = 0; i < n; ++i) {
        const uint64_t q = (rng() % (uint64_t(limit) * 128)) | 1;
        take(randomSign(rng, double(q) / 128.0));
    }
}

} // namespace zivorev
