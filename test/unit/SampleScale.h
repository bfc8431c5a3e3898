#pragma once
// How many times fewer random samples the exhaustive unit tests draw under a sanitizer, which
// makes every call many times slower; a quarter of the samples still covers each family.
#include "runtime/Stack.h" // ZIVOREV_BIG_FRAMES: built with AddressSanitizer

namespace zivorev {

#ifdef ZIVOREV_BIG_FRAMES
inline constexpr int sampleScale = 4;
#else
inline constexpr int sampleScale = 1;
#endif

} // namespace zivorev
