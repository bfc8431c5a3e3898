#pragma once
// The interpreter's stack and the guard against running off its end. Each interpreter records
// where the usable stack of its thread ends, when it is made.
#include <cstddef>
#include <cstdint>

namespace zivorev {

// Sanitizers make frames several times larger.
#if defined(__SANITIZE_ADDRESS__)
#define ZIVOREV_BIG_FRAMES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZIVOREV_BIG_FRAMES 1
#endif
#endif

// The stack the interpreter's thread asks for. Deep enough for several hundred thousand nested
// calls (about 600 bytes each), small enough that a runaway recursion fails within a couple of
// seconds (unwinding dominates).
#ifdef ZIVOREV_BIG_FRAMES
inline constexpr size_t stackSize = size_t(4) << 30;
#else
inline constexpr size_t stackSize = size_t(256) << 20;
#endif

// The most the stack takes under a limit on the address space, where every byte of it is a byte
// less for the script's data: tens of thousands of nested calls.
#ifdef ZIVOREV_BIG_FRAMES
inline constexpr size_t limitedStackSize = size_t(64) << 20;
#else
inline constexpr size_t limitedStackSize = size_t(16) << 20;
#endif

// Where the address space is short, halving stacks are tried down to this one, before the run
// falls back to the stack of the thread that started it.
inline constexpr size_t smallestStack = size_t(256) << 10;

// Room kept below the stack guard. Destroying a syntax tree recurses once per level, unchecked,
// and can happen down there (a syntax error unwinding a deep parse, a function defined again deep
// inside blocks): up to about 370 bytes a level in a debug build (nested blocks or calls), so the
// deepest tree the parser accepts (100,000 levels) needs some 37 MiB. A smaller stack than
// planned for keeps a quarter of itself.
#ifdef ZIVOREV_BIG_FRAMES
inline constexpr size_t stackReserve = size_t(256) << 20;
#else
inline constexpr size_t stackReserve = size_t(64) << 20;
#endif

// Where the stack of the thread that made it ends, less a reserve: recursive compiling, parsing
// and walking compare the current frame against it. It marks the lowest usable address: the end
// of the stack that is actually there (for the process's first thread, only as much as is mapped
// already when the address space is limited, since growing into it could fail), less the reserve.
class StackGuard {
public:
    StackGuard();
    [[gnu::always_inline]] bool exhausted() const {
        return static_cast<const char*>(__builtin_frame_address(0)) < limit;
    }

private:
    const char* limit;
};

// The bytes of address space the process takes now (/proc/self/statm); 0 when that cannot be read.
uint64_t addressSpaceUsed();

[[noreturn]] void stackOverflow();

} // namespace zivorev
