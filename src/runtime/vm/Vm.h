#pragma once
// The virtual machine: one dispatch loop that runs register code (compiler/Code.h). A call of a
// user function pushes a frame on the machine's own stack and goes on in the same loop, so a
// script's recursion never recurses in the machine; it is bounded by the number of frames.
#include "functions/Function.h"
#include "runtime/Context.h"
#include "runtime/compiler/Code.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace zivorev {

// The most calls that may run at once, and the most memory their frames and registers may take
// (less under a limit on the address space: see Vm::Vm); one more call is "Runtime Error: Stack
// overflow".
inline constexpr size_t maxCallDepth = 1000000;
inline constexpr size_t maxCallMemory = size_t(512) << 20;

class Vm {
public:
    explicit Vm(Context& context);
    Vm(const Vm&) = delete;
    Vm& operator=(const Vm&) = delete;
    ~Vm();

    // Runs a chunk from its first instruction to its Halt and gives the Halt's value. An error
    // leaves every binding as it was before the calls it ended, and is thrown as a ScriptError
    // placed at the statement whose instruction raised it.
    Value run(const Chunk& chunk);

private:
    // A stack of T kept in blocks that never move, so that a frame's registers, the values its
    // parameters hide and its record stay where they are while deeper calls run. Blocks start
    // small (most scripts call little) and double; together they may take `budget` bytes.
    template <typename T> class Blocks {
    public:
        [[gnu::always_inline]] bool fits(size_t count) const {
            return size_t(limit - next) >= count;
        }
        // Moves to a block with room for `count` more; "Runtime Error: Stack overflow" when the
        // budget or the memory has run out, or `most` would be taken.
        void makeRoom(size_t count, size_t budget, size_t most);
        // Takes `count`, which fit.
        [[gnu::always_inline]] T* take(size_t count) {
            T* at = next;
            next += count;
            if constexpr (!std::is_trivially_destructible_v<T>)
                if (next > reached) reached = next;
            return at;
        }
        // Gives back the last `count` taken. They keep what they hold until they are taken and
        // written again, or reset.
        [[gnu::always_inline]] void give(size_t count) noexcept {
            if (next == start && current > 0) [[unlikely]]
                backToOuterBlock();
            next -= count;
        }
        // The last `count` taken, which may be in the block below the one in use when that one
        // holds nothing.
        T* last(size_t count) const {
            return (next == start && current > 0 ? resumeAt.back() : next) - count;
        }
        // Whether nothing is taken.
        bool empty() const { return current == 0 && next == start; }
        // Puts every element taken so far to its first state, when none is taken any more.
        void reset() noexcept;

    private:
        struct Block {
            std::unique_ptr<T[]> items;
            size_t size;
            T* reached; // how far it has been taken since the last reset
        };
        void backToOuterBlock() noexcept;
        std::vector<Block> blocks;
        std::vector<T*> resumeAt; // for each block below the one in use, where it was left
        size_t current = 0;
        size_t allocated = 0; // bytes, in every block
        T* start = nullptr;   // of the block in use
        T* next = nullptr;
        T* reached = nullptr; // of the block in use
        T* limit = nullptr;   // the end of the block in use
    };

    // One running call, as its caller left off. The Call instruction at resume[-1] says where
    // the arguments are and which register takes the result.
    struct Frame {
        const Chunk* chunk;  // the caller's code
        const Instr* resume; // the caller's next instruction
        Value* base;         // the caller's registers
        const Function* fn;  // the callee
        Frame* outer;
        Context::Marks marks; // where the saved bindings stood, for a call that takes them

        // The caller's argument registers, where the values the swapped parameters hide are kept
        // while the call runs.
        Value* args() const {
            return reinterpret_cast<Value*>(reinterpret_cast<char*>(base) + resume[-1].a);
        }
    };

    Value execute(const Chunk& chunk, Value* registers);
    // Begins a call of `fn` on the arguments at `args`: its frame, its registers and its
    // parameters bound; gives its registers. There must be room for the frame and registers.
    [[gnu::always_inline]] Value* enter(const Function& fn, Value* args, const Chunk* chunk,
                                        const Instr* resume, Value* base);
    void makeRoom(uint32_t registerCount);
    // Two parameters of one name: declared in order, the later replacing the earlier.
    void bindInOrder(const Function& fn, Value* args);
    // Ends the innermost call: puts back what it hid and gives back its registers, whose values
    // are let go when they are written again or when the run ends.
    // Where the call may have declared something, what its declarations hid goes back too (a
    // return that is no ReturnLocal knows it has not).
    template <bool MayHide = true> [[gnu::always_inline]] void leave() noexcept;
    // Puts back what the declarations of the innermost call, at `regs`, hid.
    [[gnu::always_inline]] void restoreHidden(const Function& fn, Value* regs) noexcept;
    // A `global` declaration while calls run, the innermost at `regs`: the global binding may be
    // kept by a call whose declaration hid it.
    [[gnu::noinline]] void declareGlobal(Binding& b, Type type, Value&& v, Value* regs);
    // The error the check of the call at `call` raises, if it fails: no function of its name, a
    // function of another arity, or a call one deeper than the bound.
    [[gnu::noinline]] void check(const Instr& call) const;

    Context& context;
    size_t callBudget; // the bytes the calls' frames and registers may take
    Blocks<Value> registers;
    Blocks<Frame> frameStore;
    Frame* top = nullptr; // the innermost running call
};

} // namespace zivorev
