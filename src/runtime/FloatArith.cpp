/*
 * Holds the fmod fallback that floatRemainder keeps out of its inlined code.
 */
#include "FloatArith.h"

namespace zivorev {

double libmRemainder(double a, double b) noexcept {
    return std::fmod(a, b);
}

} // namespace zivorev
