#include "Vm.h"

#include "Interpreter.h"
#include "functions/Builtins.h"
#include "functions/Function.h"
#include "functions/Input.h"
#include "runtime/Error.h"
#include "runtime/Interrupt.h"
#include "runtime/Operators.h"
#include "runtime/Stack.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <sys/resource.h>
#include <type_traits>
#include <unistd.h>
#include <utility>

namespace zivorev {

namespace {

// The blocks of registers and frames start this small and double up to this.
constexpr size_t firstBlock = 64, largestBlock = size_t(1) << 14;

// The operands of an instruction: a register at its byte offset in the frame, or a value in
// place at its address.
inline Value& reg(Value* r, uintptr_t offset) {
    return *reinterpret_cast<Value*>(reinterpret_cast<char*>(r) + offset);
}
inline const Value& at(uintptr_t address) {
    return *reinterpret_cast<const Value*>(address);
}

[[noreturn, gnu::noinline]] void missing(uintptr_t address) {
    Context::missingVar(bindingOfVar(reinterpret_cast<const Value*>(address))->name);
}

// Operand a or b of any instruction, as its flags say: a variable must be there.
inline const Value& readA(Value* r, const Instr& i) {
    if (i.flags & Instr::ARegister) return reg(r, i.a);
    const Value& v = at(i.a);
    if (v.isAbsent()) [[unlikely]]
        missing(i.a);
    return v;
}
inline const Value& readB(Value* r, const Instr& i) {
    if (i.flags & Instr::BRegister) return reg(r, i.b);
    const Value& v = at(i.b);
    if (v.isAbsent()) [[unlikely]]
        missing(i.b);
    return v;
}

// Operand a to keep: a register's is taken over, one in place is copied.
inline Value takeA(Value* r, const Instr& i) {
    if (i.flags & Instr::ARegister) return std::move(reg(r, i.a));
    return readA(r, i);
}

[[noreturn, gnu::noinline]] void outOfRange(int32_t i, Symbol name, size_t size) {
    throw NameError("Runtime Error: Array index " + std::to_string(i) + " out of range for '", name,
                    "' (size " + std::to_string(size) + ")");
}

// The array of `b`, which must have an element `i`.
inline Array& indexed(const Binding& b, int32_t i) {
    Array* a = b.array;
    if (!a || i < 0 || size_t(i) >= a->size()) [[unlikely]] {
        const Array& present = Context::getArray(b);
        outOfRange(i, b.name, present.size());
    }
    return *a;
}

inline int32_t indexOf(const Value& v) {
    int32_t i;
    if (v.plainInt(i)) [[likely]]
        return i;
    return toIntFor(v, "an array index");
}

[[noreturn, gnu::noinline]] void badCall(const Function* fn, Symbol name) {
    if (!fn) throw NameError("Runtime Error: Function '", name, "' not found!");
    throw NameError("Args count mismatch for '", name, "'");
}

template <bool LeftReg, bool RightReg> inline const Value& left(Value* r, const Instr& i) {
    if constexpr (LeftReg)
        return reg(r, i.a);
    else
        return at(i.a);
}
template <bool LeftReg, bool RightReg> inline const Value& right(Value* r, const Instr& i) {
    if constexpr (RightReg)
        return reg(r, i.b);
    else
        return at(i.b);
}

// A variable in place must be there before the general case reads it, the left one first.
inline void checkPlaces(const Instr& i) {
    if ((i.flags & Instr::AVariable) && at(i.a).isAbsent()) missing(i.a);
    if ((i.flags & Instr::BVariable) && at(i.b).isAbsent()) missing(i.b);
}

template <Op O, bool LeftReg, bool RightReg>
[[gnu::noinline]] void slowBinary(Value* r, const Instr& i) {
    checkPlaces(i);
    const Value& l = left<LeftReg, RightReg>(r, i);
    const Value& rr = right<LeftReg, RightReg>(r, i);
    reg(r, i.d) = ops::slow<O>(l, rr, LeftReg ? &reg(r, i.a) : nullptr);
}

// An operator into a register. Done, unless it is float arithmetic on numbers held as numbers:
// then false, with the result in `x` still to be held (the same for every operator, so it is
// done in one place, intoRegister).
template <Op O, bool LeftReg, bool RightReg>
[[gnu::always_inline]] inline bool binary(Value* r, const Instr& i, double& x) {
    const Value& l = left<LeftReg, RightReg>(r, i);
    const Value& rr = right<LeftReg, RightReg>(r, i);
    if constexpr (isArithmetic(O)) {
        if (Value::bothPlainInts(l, rr)) [[likely]] {
            reg(r, i.d).setInt(Type::Int, intArith<O>(l.heldInt(), rr.heldInt()));
            return true;
        }
        double a, b;
        if (Value::numericOperands(l, rr, false, a, b)) {
            x = floatArith<O>(a, b);
            return false;
        }
    } else {
        if (Value::bothComparableInts(l, rr)) [[likely]] {
            reg(r, i.d).setBool(ordered<O>(l.heldInt(), rr.heldInt()));
            return true;
        }
        double a, b;
        if (Value::numericOperands(l, rr, true, a, b)) {
            reg(r, i.d).setBool(ordered<O>(a, b));
            return true;
        }
    }
    slowBinary<O, LeftReg, RightReg>(r, i);
    return true;
}

template <Op O, bool LeftReg, bool RightReg>
[[gnu::noinline]] void slowStore(Value* r, const Instr& i) {
    checkPlaces(i);
    const Value& l = left<LeftReg, RightReg>(r, i);
    const Value& rr = right<LeftReg, RightReg>(r, i);
    Context::setVar(*static_cast<Binding*>(i.p),
                    ops::slow<O>(l, rr, LeftReg ? &reg(r, i.a) : nullptr));
}

// An arithmetic operator whose result goes into a variable, which keeps its type name; a float
// result is left in `x` as binary leaves it, for intoVariable.
template <Op O, bool LeftReg, bool RightReg>
[[gnu::always_inline]] inline bool store(Value* r, const Instr& i, double& x) {
    const Value& l = left<LeftReg, RightReg>(r, i);
    const Value& rr = right<LeftReg, RightReg>(r, i);
    Value& var = static_cast<Binding*>(i.p)->var;
    if (!var.isAbsent()) [[likely]] {
        if (Value::bothPlainInts(l, rr)) [[likely]] {
            var.assignInt(intArith<O>(l.heldInt(), rr.heldInt()));
            return true;
        }
        double a, b;
        if (Value::numericOperands(l, rr, false, a, b)) {
            x = floatArith<O>(a, b);
            return false;
        }
    }
    slowStore<O, LeftReg, RightReg>(r, i);
    return true;
}

// A float result the operands' numbers gave, held as the general case holds it: its rounding to
// six decimals where it is a number held as one, else ofFloat's text, as ops::slow would give
// it from the same operands.
[[gnu::noinline]] void floatText(Value& into, double x) {
    into = Value::ofFloat(x);
}
[[gnu::noinline]] void floatTextInto(Value& var, double x) {
    var.assignText(Value::ofFloat(x));
}

template <Op O> [[gnu::noinline]] bool textTest(const Value& l, const Value& r) {
    return ops::textOrder<O>(l, r);
}

// Two texts, then numbers held as numbers, then the general case.
template <Op O, bool LeftReg, bool RightReg>
[[gnu::noinline]] bool slowTest(Value* r, const Instr& i) {
    const Value& l = left<LeftReg, RightReg>(r, i);
    const Value& rr = right<LeftReg, RightReg>(r, i);
    if (l.type() == Type::String && rr.type() == Type::String) return textTest<O>(l, rr);
    double a, b;
    if (Value::numericOperands(l, rr, true, a, b)) return ordered<O>(a, b);
    checkPlaces(i);
    return ops::slowTest<O>(l, rr);
}

template <Op O, bool LeftReg, bool RightReg>
[[gnu::always_inline]] inline bool test(Value* r, const Instr& i) {
    const Value& left = zivorev::left<LeftReg, RightReg>(r, i);
    const Value& right = zivorev::right<LeftReg, RightReg>(r, i);
    if (Value::bothComparableInts(left, right)) [[likely]]
        return ordered<O>(left.heldInt(), right.heldInt());
    return slowTest<O, LeftReg, RightReg>(r, i);
}

// Under a limit on the address space the calls may take a quarter of what is left, so that the
// error that ends a runaway recursion still has room to be reported.
size_t callBudget() {
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return maxCallMemory;
    const uint64_t used = addressSpaceUsed();
    if (used >= limit.rlim_cur) return 0;
    const uint64_t quarter = (limit.rlim_cur - used) / 4;
    return quarter < maxCallMemory ? size_t(quarter) : maxCallMemory;
}

[[gnu::noinline]] int32_t slowIncrement(Binding& b) {
    if (b.var.isAbsent()) Context::missingVar(b.name);
    return ops::slowIncrement(b.var);
}

} // namespace

template <typename T> void Vm::Blocks<T>::makeRoom(size_t count, size_t budget, size_t most) {
    if (fits(count)) return;
    // What the blocks below the one in use hold, and what it holds.
    size_t held = size_t(next - start);
    for (size_t i = 0; i < resumeAt.size(); ++i)
        held += size_t(resumeAt[i] - blocks[i].items.get());
    if (most - held < count) stackOverflow();
    // The rest of the block in use stays unused until the calls above it have ended.
    const size_t following = blocks.empty() ? 0 : current + 1;
    if (following == blocks.size() || blocks[following].size < count) {
        size_t size = blocks.empty() ? firstBlock : blocks[current].size * 2;
        if (size > largestBlock) size = largestBlock;
        if (size < count) size = count;
        const size_t freed = following < blocks.size() ? blocks[following].size * sizeof(T) : 0;
        if (allocated - freed + size * sizeof(T) > budget) stackOverflow();
        try {
            if (following == blocks.size()) {
                blocks.push_back({nullptr, 0, nullptr});
                resumeAt.reserve(blocks.size());
            }
            blocks[following].items = std::make_unique<T[]>(size);
        } catch (const std::bad_alloc&) {
            stackOverflow(); // the calls have taken all the memory there is
        }
        blocks[following].size = size;
        blocks[following].reached = blocks[following].items.get();
        allocated = allocated - freed + size * sizeof(T);
    }
    if (following > 0) {
        resumeAt.push_back(next); // room was reserved
        blocks[current].reached = reached;
    }
    current = following;
    start = next = blocks[current].items.get();
    reached = blocks[current].reached;
    // The block that reaches the most ends there; no block is taken after it.
    limit = start + std::min(blocks[current].size, most - held);
}

template <typename T> void Vm::Blocks<T>::backToOuterBlock() noexcept {
    blocks[current].reached = reached;
    --current;
    start = blocks[current].items.get();
    reached = blocks[current].reached;
    next = resumeAt.back();
    resumeAt.pop_back();
    limit = start + blocks[current].size;
}

template <typename T> void Vm::Blocks<T>::reset() noexcept {
    if (blocks.empty()) return;
    blocks[current].reached = reached;
    for (Block& b : blocks) {
        for (T* at = b.items.get(); at != b.reached; ++at)
            *at = T();
        b.reached = b.items.get();
    }
    reached = blocks[current].reached;
}

Vm::Vm(Context& context) : context(context), callBudget(zivorev::callBudget()) {}

Vm::~Vm() {
    while (top)
        leave();
}

void Vm::makeRoom(uint32_t registerCount) {
    // Each running call has one frame, so the frames' bound is the bound on calls.
    frameStore.makeRoom(1, callBudget / 4, maxCallDepth);
    registers.makeRoom(registerCount, callBudget, SIZE_MAX);
}

inline Value* Vm::enter(const Function& fn, Value* args, const Chunk* chunk, const Instr* resume,
                        Value* base) {
    const uint32_t count = fn.body.registers;
    Frame& f = *frameStore.take(1);
    Value* const regs = registers.take(count);
    f.chunk = chunk;
    f.resume = resume;
    f.base = base;
    f.fn = &fn;
    f.outer = top;
    top = &f;
    // Each parameter hides its name's binding: the hidden values go into the argument registers,
    // and come back from there when the call ends.
    const uint32_t n = fn.swapped;
    Binding* const* const bindings = fn.bindings.data();
    const Type* const kinds = fn.kinds.data();
    // Up to eight parameters are bound without a loop.
    switch (n) {
    case 0:
        break;
    case 8:
        bindArgument(args[7], bindings[7]->var, kinds[7]);
        [[fallthrough]];
    case 7:
        bindArgument(args[6], bindings[6]->var, kinds[6]);
        [[fallthrough]];
    case 6:
        bindArgument(args[5], bindings[5]->var, kinds[5]);
        [[fallthrough]];
    case 5:
        bindArgument(args[4], bindings[4]->var, kinds[4]);
        [[fallthrough]];
    case 4:
        bindArgument(args[3], bindings[3]->var, kinds[3]);
        [[fallthrough]];
    case 3:
        bindArgument(args[2], bindings[2]->var, kinds[2]);
        [[fallthrough]];
    case 2:
        bindArgument(args[1], bindings[1]->var, kinds[1]);
        [[fallthrough]];
    case 1:
        bindArgument(args[0], bindings[0]->var, kinds[0]);
        break;
    default:
        for (uint32_t i = 0; i < n; ++i) {
            bindArgument(args[i], bindings[i]->var, kinds[i]);
        }
    }
    if (fn.scoped) [[unlikely]] {
        f.marks = context.marks();
        ++context.depth;
        if (!fn.distinctParams) [[unlikely]]
            bindInOrder(fn, args);
    } else {
        ++context.depth;
    }
    return regs;
}

void Vm::bindInOrder(const Function& fn, Value* args) {
    for (uint32_t i = 0; i < fn.arity; ++i)
        context.defineVar(*fn.params[i].binding, fn.params[i].kind, std::move(args[i]));
}

inline void Vm::restoreHidden(const Function& fn, Value* regs) noexcept {
    for (const Function::Hidden& h : fn.hidden) {
        Binding& b = *h.binding;
        // Only this call's declaration of it gave the binding this depth. The register keeps
        // the call's variable until it is written again.
        if (b.varDepth == context.depth) {
            swap(b.var, regs[h.reg]);
            b.varDepth = uint32_t(regs[h.reg + 1].heldInt());
        }
    }
}

void Vm::declareGlobal(Binding& b, Type type, Value&& v, Value* regs) {
    // A declaration in a running call that hid the name set varDepth; parameters do not.
    if (b.varDepth == 0 && !b.parameter) return context.defineGlobalVar(b, type, std::move(v));
    // Follow the declarations that hide the name from the innermost, each of which kept the
    // depth of the one it hid, down to the shallowest.
    Value* oldest = &b.var;
    uint32_t oldestDepth = UINT32_MAX;
    const Frame* f = top;
    uint32_t at = context.depth; // f's
    for (uint32_t depth = b.varDepth; depth != 0;) {
        while (f && at != depth) {
            regs = f->base;
            f = f->outer;
            --at;
        }
        if (!f) break;
        const Function::Hidden* kept = nullptr;
        for (const Function::Hidden& h : f->fn->hidden)
            if (h.binding == &b) kept = &h;
        if (kept) {
            oldest = &regs[kept->reg];
            depth = uint32_t(regs[kept->reg + 1].heldInt());
        } else if (Context::SavedVar* s = context.savedBy(b, depth)) {
            oldest = &s->var;
            depth = s->depth;
        } else {
            break;
        }
        oldestDepth = at;
    }
    // Parameters do not record their depth: a call whose parameter hides the name and that is
    // no deeper than that declaration holds the global binding, the outermost such call. A call
    // binds its parameters before its body declares anything.
    at = context.depth;
    for (f = top; f; f = f->outer, --at) {
        if (at > oldestDepth) continue;
        const Function& fn = *f->fn;
        for (uint32_t i = 0; i < fn.swapped; ++i) {
            if (fn.bindings[i] == &b) {
                oldest = &f->args()[i];
                oldestDepth = at;
                break;
            }
        }
    }
    v.setType(type);
    *oldest = std::move(v);
}

template <bool MayHide> inline void Vm::leave() noexcept {
    Frame& f = *top;
    const Function& fn = *f.fn;
    if (fn.scoped) [[unlikely]]
        context.restore(f.marks);
    if constexpr (MayHide)
        if (!fn.hidden.empty()) restoreHidden(fn, registers.last(fn.body.registers));
    --context.depth;
    // The hidden values go back; the argument registers keep the parameters' last ones, for the
    // caller to let go of with its other registers.
    Binding* const* const bindings = fn.bindings.data();
    Value* const hidden = f.args();
    switch (fn.swapped) {
    case 0:
        break;
    case 8:
        swap(bindings[7]->var, hidden[7]);
        [[fallthrough]];
    case 7:
        swap(bindings[6]->var, hidden[6]);
        [[fallthrough]];
    case 6:
        swap(bindings[5]->var, hidden[5]);
        [[fallthrough]];
    case 5:
        swap(bindings[4]->var, hidden[4]);
        [[fallthrough]];
    case 4:
        swap(bindings[3]->var, hidden[3]);
        [[fallthrough]];
    case 3:
        swap(bindings[2]->var, hidden[2]);
        [[fallthrough]];
    case 2:
        swap(bindings[1]->var, hidden[1]);
        [[fallthrough]];
    case 1:
        swap(bindings[0]->var, hidden[0]);
        break;
    default:
        for (uint32_t i = fn.swapped; i-- > 0;)
            swap(bindings[i]->var, hidden[i]);
    }
    registers.give(fn.body.registers);
    top = f.outer;
    frameStore.give(1);
}

void Vm::check(const Instr& call) const {
    const Binding& b = *static_cast<const Binding*>(call.p);
    const Function* fn = b.function.get();
    if (!fn || fn->arity != call.n) [[unlikely]]
        badCall(fn, b.name);
    if (context.depth >= maxCallDepth) [[unlikely]]
        stackOverflow();
}

Value Vm::run(const Chunk& chunk) {
    if (!registers.fits(chunk.registers)) registers.makeRoom(chunk.registers, SIZE_MAX, SIZE_MAX);
    Value* regs = registers.take(chunk.registers);
    struct Give {
        Blocks<Value>& registers;
        Value* at;
        uint32_t count;
        ~Give() {
            registers.give(count);
            // What the statement and its calls left in their registers goes with it.
            if (registers.empty()) {
                registers.reset();
            } else {
                for (uint32_t i = 0; i < count; ++i)
                    at[i].clear();
            }
        }
    } give{registers, regs, chunk.registers};
    return execute(chunk, regs);
}

// Labels as values (computed goto) are an extension of g++ and clang++, which both have it.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#endif
Value Vm::execute(const Chunk& start, Value* regs) {
    Frame* const outer = top;
    const Chunk* chunk = &start;
    const Instr* pc = start.code.data();
    Value* r = regs;
    double floatResult;
    try {
#if defined(__GNUC__)
        static const void* const labels[] = {
#define ZIVOREV_LABEL(name) &&op_##name,
            ZIVOREV_OPCODES(ZIVOREV_LABEL)
#undef ZIVOREV_LABEL
        };
#define DISPATCH() goto* labels[size_t(pc->op)]
#define CASE(name) op_##name:
        DISPATCH();
#else
#define DISPATCH() continue
#define CASE(name) case Opcode::name:
        for (;;)
            switch (pc->op) {
#endif
#define NEXT()                                                                                     \
    do {                                                                                           \
        ++pc;                                                                                      \
        DISPATCH();                                                                                \
    } while (0)
#define JUMP_TO(distance)                                                                          \
    do {                                                                                           \
        pc += int32_t(distance);                                                                   \
        DISPATCH();                                                                                \
    } while (0)

        CASE(LoadK) {
            reg(r, pc->d) = at(pc->a);
            NEXT();
        }
        CASE(LoadV) {
            const Binding& b = *static_cast<const Binding*>(pc->p);
            reg(r, pc->d) = Context::readVar(b);
            NEXT();
        }

// Each operator in its four operand shapes; a float result still to be held goes on to HELD.
#define ZIVOREV_SHAPED(NAME, OP, RUN, HELD)                                                        \
    CASE(NAME##_RR) {                                                                              \
        if (RUN<OP, true, true>(r, *pc, floatResult)) NEXT();                                      \
        goto HELD;                                                                                 \
    }                                                                                              \
    CASE(NAME##_RP) {                                                                              \
        if (RUN<OP, true, false>(r, *pc, floatResult)) NEXT();                                     \
        goto HELD;                                                                                 \
    }                                                                                              \
    CASE(NAME##_PR) {                                                                              \
        if (RUN<OP, false, true>(r, *pc, floatResult)) NEXT();                                     \
        goto HELD;                                                                                 \
    }                                                                                              \
    CASE(NAME##_PP) {                                                                              \
        if (RUN<OP, false, false>(r, *pc, floatResult)) NEXT();                                    \
        goto HELD;                                                                                 \
    }
        ZIVOREV_SHAPED(Add, Op::Add, binary, intoRegister)
        ZIVOREV_SHAPED(Sub, Op::Sub, binary, intoRegister)
        ZIVOREV_SHAPED(Mul, Op::Mul, binary, intoRegister)
        ZIVOREV_SHAPED(Div, Op::Div, binary, intoRegister)
        ZIVOREV_SHAPED(Mod, Op::Mod, binary, intoRegister)
        ZIVOREV_SHAPED(Eq, Op::Equal, binary, intoRegister)
        ZIVOREV_SHAPED(Ne, Op::NotEqual, binary, intoRegister)
        ZIVOREV_SHAPED(Lt, Op::Less, binary, intoRegister)
        ZIVOREV_SHAPED(Gt, Op::Greater, binary, intoRegister)
        ZIVOREV_SHAPED(AddTo, Op::Add, store, intoVariable)
        ZIVOREV_SHAPED(SubTo, Op::Sub, store, intoVariable)
        ZIVOREV_SHAPED(MulTo, Op::Mul, store, intoVariable)
        ZIVOREV_SHAPED(DivTo, Op::Div, store, intoVariable)
        ZIVOREV_SHAPED(ModTo, Op::Mod, store, intoVariable)
#undef ZIVOREV_SHAPED

        // The float results of the arithmetic instructions, rounded here for all of them.
    intoRegister:
        if (!reg(r, pc->d).setFloatResult(floatResult)) [[unlikely]]
            floatText(reg(r, pc->d), floatResult);
        NEXT();
    intoVariable : {
        Value& var = static_cast<Binding*>(pc->p)->var;
        if (!var.setFloatResult<true>(floatResult)) [[unlikely]]
            floatTextInto(var, floatResult);
        NEXT();
    }

        CASE(Logic) {
            const Value& left = readA(r, *pc);
            const Value& right = readB(r, *pc);
            reg(r, pc->d) = ops::binaryAny(Op(pc->n), left, right, nullptr);
            NEXT();
        }

#define ZIVOREV_JUMP_UNLESS(NAME, OP)                                                              \
    CASE(NAME##_RR) {                                                                              \
        if (test<OP, true, true>(r, *pc)) NEXT();                                                  \
        JUMP_TO(pc->d);                                                                            \
    }                                                                                              \
    CASE(NAME##_RP) {                                                                              \
        if (test<OP, true, false>(r, *pc)) NEXT();                                                 \
        JUMP_TO(pc->d);                                                                            \
    }                                                                                              \
    CASE(NAME##_PR) {                                                                              \
        if (test<OP, false, true>(r, *pc)) NEXT();                                                 \
        JUMP_TO(pc->d);                                                                            \
    }                                                                                              \
    CASE(NAME##_PP) {                                                                              \
        if (test<OP, false, false>(r, *pc)) NEXT();                                                \
        JUMP_TO(pc->d);                                                                            \
    }
        ZIVOREV_JUMP_UNLESS(JumpUnlessEq, Op::Equal)
        ZIVOREV_JUMP_UNLESS(JumpUnlessNe, Op::NotEqual)
        ZIVOREV_JUMP_UNLESS(JumpUnlessLt, Op::Less)
        ZIVOREV_JUMP_UNLESS(JumpUnlessGt, Op::Greater)
#undef ZIVOREV_JUMP_UNLESS

#define ZIVOREV_JUMP_IF(NAME, OP)                                                                  \
    CASE(NAME##_RR) {                                                                              \
        if (!test<OP, true, true>(r, *pc)) NEXT();                                                 \
        JUMP_TO(pc->d);                                                                            \
    }                                                                                              \
    CASE(NAME##_RP) {                                                                              \
        if (!test<OP, true, false>(r, *pc)) NEXT();                                                \
        JUMP_TO(pc->d);                                                                            \
    }                                                                                              \
    CASE(NAME##_PR) {                                                                              \
        if (!test<OP, false, true>(r, *pc)) NEXT();                                                \
        JUMP_TO(pc->d);                                                                            \
    }                                                                                              \
    CASE(NAME##_PP) {                                                                              \
        if (!test<OP, false, false>(r, *pc)) NEXT();                                               \
        JUMP_TO(pc->d);                                                                            \
    }
        ZIVOREV_JUMP_IF(JumpIfEq, Op::Equal)
        ZIVOREV_JUMP_IF(JumpIfNe, Op::NotEqual)
        ZIVOREV_JUMP_IF(JumpIfLt, Op::Less)
        ZIVOREV_JUMP_IF(JumpIfGt, Op::Greater)
#undef ZIVOREV_JUMP_IF

        CASE(JumpIf) {
            if (!readA(r, *pc).isTrue()) NEXT();
            JUMP_TO(pc->d);
        }
        CASE(JumpUnless) {
            if (readA(r, *pc).isTrue()) NEXT();
            JUMP_TO(pc->d);
        }
        CASE(Jump) {
            JUMP_TO(pc->d);
        }
        CASE(Not) {
            reg(r, pc->d) = Value::ofBool(!readA(r, *pc).isTrue());
            NEXT();
        }
        CASE(Inc) {
            Binding& b = *static_cast<Binding*>(pc->p);
            int32_t n;
            if (b.var.plainInt(n)) [[likely]]
                b.var.setHeldInt(int32_t(uint32_t(n) + 1u)); // wraps, as `+` does
            else
                n = slowIncrement(b);
            if (pc->d != noReg) reg(r, pc->d) = Value::ofInt(Type::Int, n);
            NEXT();
        }
        CASE(IncJumpIfLt) {
            Value& var = static_cast<Binding*>(pc->p)->var;
            int32_t n;
            if (var.plainInt(n) && at(pc->b).holdsInt()) [[likely]] {
                const auto next = int32_t(uint32_t(n) + 1u); // wraps, as `+` does
                var.setHeldInt(next);
                // The bound is read after the step, which it may be.
                if (next < at(pc->b).heldInt()) JUMP_TO(pc->d);
                pc += 3;
                DISPATCH();
            }
            NEXT();
        }
        CASE(Declare) {
            context.defineVar(*static_cast<Binding*>(pc->p), Type(pc->n), takeA(r, *pc));
            NEXT();
        }
        CASE(DeclareLocal) {
            {
                Binding& b = *static_cast<Binding*>(pc->p);
                Value v = takeA(r, *pc);
                v.setType(Type(pc->n));
                if (b.varDepth != context.depth) {
                    swap(reg(r, pc->d), b.var);
                    reg(r, pc->d + sizeof(Value)).setInt(Type::Int, int32_t(b.varDepth));
                    b.varDepth = context.depth;
                }
                b.var = std::move(v);
            }
            NEXT();
        }
        CASE(DeclareGlobal) {
            declareGlobal(*static_cast<Binding*>(pc->p), Type(pc->n), takeA(r, *pc), r);
            NEXT();
        }
        CASE(Assign) {
            Context::setVar(*static_cast<Binding*>(pc->p), takeA(r, *pc));
            NEXT();
        }
        CASE(ArrayDeclare) {
            context.defineArray(*static_cast<Binding*>(pc->p), size_t(pc->d));
            NEXT();
        }
        CASE(ToIndex) {
            reg(r, pc->d) = Value::ofInt(Type::Int, indexOf(readA(r, *pc)));
            NEXT();
        }
        CASE(ArrayGet) {
            const Binding& b = *static_cast<const Binding*>(pc->p);
            const int32_t i = indexOf(readA(r, *pc));
            reg(r, pc->d) = indexed(b, i).get(size_t(i));
            NEXT();
        }
        CASE(ArraySet) {
            const Binding& b = *static_cast<const Binding*>(pc->p);
            const int32_t i = indexOf(readA(r, *pc));
            const Value& v = readB(r, *pc);
            indexed(b, i).set(size_t(i), v);
            NEXT();
        }
        CASE(ToInt) {
            reg(r, pc->d) =
                Value::ofInt(Type::Int, toIntFor(readA(r, *pc), static_cast<const char*>(pc->p)));
            NEXT();
        }
        CASE(Builtin) {
            const auto fn = reinterpret_cast<BuiltinFn>(pc->p);
            reg(r, pc->d) = fn(&reg(r, pc->a), context);
            NEXT();
        }
        CASE(CallCheck) {
            const Binding& b = *static_cast<const Binding*>(pc->p);
            const Function* fn = b.function.get();
            if (!fn || fn->arity != pc->n || context.depth >= maxCallDepth) [[unlikely]]
                check(*pc);
            context.interpreter().sandbox.countStep();
            NEXT();
        }
        CASE(Call) {
            // Definitions change only while statements are parsed, so a CallCheck before the
            // arguments saw this function; without one, the check is made here.
            const Function* fn = static_cast<const Binding*>(pc->p)->function.get();
            if (!fn || fn->arity != pc->n) [[unlikely]]
                check(*pc);
            // Where the blocks are full, the call runs again once they have room, so that
            // nothing it holds has to live across the call that makes it.
            if (!frameStore.fits(1) || !registers.fits(fn->body.registers)) [[unlikely]] {
                makeRoom(fn->body.registers);
                DISPATCH();
            }
            r = enter(*fn, &reg(r, pc->a), chunk, pc + 1, r);
            chunk = &fn->body;
            pc = fn->body.code.data();
            DISPATCH();
        }
        CASE(Input) {
            reg(r, pc->d) = readInput(context.interpreter().interruptible);
            NEXT();
        }
        CASE(Step) {
            context.interpreter().sandbox.countStep();
            if (interruptRequested) [[unlikely]]
                interrupted();
            NEXT();
        }
        CASE(Return) {
            {
                Value result = takeA(r, *pc);
                const Frame& f = *top;
                chunk = f.chunk;
                pc = f.resume;
                r = f.base;
                leave<false>();
                reg(r, pc[-1].d) = std::move(result);
            }
            DISPATCH();
        }
        CASE(ReturnLocal) {
            {
                Value result = takeA(r, *pc);
                const Frame& f = *top;
                restoreHidden(*f.fn, r);
                chunk = f.chunk;
                pc = f.resume;
                r = f.base;
                leave<false>();
                reg(r, pc[-1].d) = std::move(result);
            }
            DISPATCH();
        }
        CASE(ReturnTop) {
            throw RuntimeError("Runtime Error: return outside a function");
        }
        CASE(Halt) {
            return takeA(r, *pc);
        }
#if !defined(__GNUC__)
    }
#endif
#undef CASE
#undef DISPATCH
#undef NEXT
#undef JUMP_TO
}
catch (const std::exception& e) {
    const size_t index = size_t(pc - chunk->code.data());
    const Place& at = chunk->places[chunk->placeOf[index]];
    // A call whose arguments ran before its check, or a variable read after the right side of
    // its operator, since what ran could neither print nor change anything: had the check or the
    // read failed, that error would have come first.
    std::optional<RuntimeError> first;
    for (const Chunk::LateCheck& late : chunk->lateChecks) {
        if (late.start > index) break;
        if (index >= late.end) continue;
        try {
            if (late.variable)
                Context::readVar(*late.variable);
            else
                check(chunk->code[late.end]);
        } catch (const RuntimeError& failed) {
            first.emplace(errorMessage(failed, &context.interpreter().symbols));
            break;
        }
    }
    while (top != outer)
        leave();
    rethrowAt(first ? *first : e, at.line, at.file, at.offset, &context.interpreter().symbols);
}
catch (...) {
    while (top != outer)
        leave();
    throw;
}
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

} // namespace zivorev
