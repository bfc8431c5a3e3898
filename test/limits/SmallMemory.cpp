// Preloaded (LD_PRELOAD) into zivorev by read-bound.sh: makes the machine report 512 MiB of
// physical memory, so that the bound on reads, half of that, is small enough to reach in a test.
#include <dlfcn.h>
#include <unistd.h>

extern "C" long sysconf(int name) noexcept {
    using Sysconf = long (*)(int);
    static const Sysconf real = reinterpret_cast<Sysconf>(dlsym(RTLD_NEXT, "sysconf"));
    if (name == _SC_PHYS_PAGES) return (512L << 20) / real(_SC_PAGE_SIZE);
    return real(name);
}
