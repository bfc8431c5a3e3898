#pragma once
// Guards against running off the end of the interpreter's stack. The run loop records where the
// usable stack ends; recursive evaluation and parsing compare the current frame against it.
#include <cstdint>

namespace zivorev {

extern const char* stackLimit;

// Records the lowest usable stack address for the calling thread, keeping `reserve` bytes spare
// for error handling below it.
void initStackLimit(uintptr_t reserve);

inline bool stackExhausted() {
    return static_cast<const char*>(__builtin_frame_address(0)) < stackLimit;
}

[[noreturn]] void stackOverflow();

// Throws "Runtime Error: Stack overflow" when the stack is nearly used up.
inline void checkStack() {
    if (stackExhausted()) [[unlikely]]
        stackOverflow();
}

} // namespace zivorev
