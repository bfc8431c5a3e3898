#pragma once
// What the float unit tests share: how a failing double is shown, and a random sign.
#include "SampleScale.h"

#include <bit>
#include <cstdint>
#include <cstdio>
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

} // namespace zivorev
