/*
 * Works out the bound from sysconf on the first call and keeps it.
 */
#include "Memory.h"

#include <unistd.h>

namespace zivorev {

uint64_t memoryBound() {
    static const uint64_t bound = [] {
        const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
        // A failed sysconf gives -1, which the unsigned casts could turn into a huge bound.
        return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) / 2 : 0;
    }();
    return bound;
}

} // namespace zivorev
