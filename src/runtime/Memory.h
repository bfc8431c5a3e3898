#pragma once
// The largest amount of memory one array (or one read) may claim: half of the machine's physical
// memory. Anything larger would only be killed, or thrash, while it is filled.
#include <cstdint>

namespace zivorev {

// Zero when the system cannot say, and then no bound applies.
uint64_t memoryBound();

} // namespace zivorev
