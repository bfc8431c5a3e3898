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
    if (!base || size == 0) {
        // Unknown bounds: assume a conventional 8 MiB stack below the current frame.
        size = 8u << 20;
        base = static_cast<char*>(__builtin_frame_address(0)) - size;
    }
    // A smaller stack than planned for (the address space is short) keeps a quarter of itself.
    if (reserve > size / 4) reserve = size / 4;
    stackLimit = static_cast<const char*>(base) + reserve;
}

void stackOverflow() {
    throw RuntimeError("Runtime Error: Stack overflow");
}

} // namespace zivorev
