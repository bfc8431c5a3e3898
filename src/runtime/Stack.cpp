#include "Stack.h"

#include "Error.h"

#include <pthread.h>

namespace zivorev {

const char* stackLimit = nullptr;

void initStackLimit(uintptr_t reserve) {
    pthread_attr_t attr;
    void* base = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, &base, &size);
        pthread_attr_destroy(&attr);
    }
    if (!base || size <= reserve * 2) {
        // Unknown bounds: assume a conventional 8 MiB stack below the current frame.
        auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        stackLimit = reinterpret_cast<const char*>(here - (8u << 20) + reserve);
        return;
    }
    stackLimit = static_cast<const char*>(base) + reserve;
}

void stackOverflow() {
    throw RuntimeError("Runtime Error: Stack overflow");
}

} // namespace zivorev
