// Preloaded (LD_PRELOAD) into zivorev by read-bound.sh and read-peak.py: makes the machine report
// 512 MiB of physical memory, or SMALL_MEMORY_MIB MiB, so that the bound on reads, half of that,
// is small enough to reach in a test.
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

extern "C" long sysconf(int name) noexcept {
    using Sysconf = long (*)(int);
    static const Sysconf real = reinterpret_cast<Sysconf>(dlsym(RTLD_NEXT, "sysconf"));
    if (name == _SC_PHYS_PAGES) {
        const char* mib = std::getenv("SMALL_MEMORY_MIB");
        const long memory = mib && std::atol(mib) > 0 ? std::atol(mib) : 512;
        return (memory << 20) / real(_SC_PAGE_SIZE);
    }
    return real(name);
}
