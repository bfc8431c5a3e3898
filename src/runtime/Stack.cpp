#include "Stack.h"

#include "Error.h"

#include <cstdio>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace zivorev {

namespace {

// The lowest address of the mapping that holds `address`, from /proc/self/maps; 0 when unknown.
uintptr_t mappingStart(uintptr_t address) {
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps) return 0;
    uintptr_t found = 0;
    unsigned long low = 0, high = 0;
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        if (std::sscanf(line, "%lx-%lx", &low, &high) == 2 && low <= address && address < high) {
            found = low;
            break;
        }
    }
    std::fclose(maps);
    return found;
}

bool addressSpaceLimited() {
    rlimit limit;
    return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

} // namespace

StackGuard::StackGuard() {
    const auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    uintptr_t low = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* base = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &base, &size) == 0 && base && size != 0)
            low = reinterpret_cast<uintptr_t>(base);
        pthread_attr_destroy(&attr);
    }
    if (getpid() == gettid()) {
        // The first thread's stack grows as it is used, up to its resource limit, which may be
        // unlimited, and only while the address space has room: under a limit on that, only
        // what is mapped already is certain.
        if (addressSpaceLimited()) {
            const uintptr_t mapped = mappingStart(frame);
            low = mapped != 0 ? mapped : frame - (size_t(64) << 10);
        } else if (low == 0 || frame - low > stackSize) {
            low = frame - stackSize;
        }
    } else if (low == 0) {
        // Unknown bounds: assume a conventional 8 MiB stack below the current frame.
        low = frame - (size_t(8) << 20);
    }
    const size_t usable = frame - low;
    const size_t reserve = stackReserve < usable / 4 ? stackReserve : usable / 4;
    limit = reinterpret_cast<const char*>(low + reserve);
}

uint64_t addressSpaceUsed() {
    unsigned long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return uint64_t(pages) * uint64_t(sysconf(_SC_PAGE_SIZE));
}

void stackOverflow() {
    throw RuntimeError("Runtime Error: Stack overflow");
}

} // namespace zivorev
