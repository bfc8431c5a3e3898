#pragma once
// The register code the compiler makes and the virtual machine runs.
//
// A chunk is the code of one top-level statement or of one function body: instructions, the
// constants they read, how many registers a run of it needs, and the place of each instruction
// in the source, so that an error is reported at the statement that raised it.
//
// Operands. An instruction reads its operands from a register of the running call's frame, or
// in place from a constant or from a variable's binding. Which, is part of the opcode for the
// instructions that run most (the shapes below); the others take an Operand that says it itself.
// Bindings live as long as the scope and constants as long as the chunk, so both are pointers.
#include "runtime/Binding.h"
#include "runtime/Operator.h"
#include "runtime/Value.h"

#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

namespace zivorev {

struct Function;

// Operand shapes of the binary operators and the compare-and-jumps: R a register, P a value in
// place (a constant, or a binding's variable, which is checked for being there).
#define ZIVOREV_SHAPES(X, NAME) X(NAME##_RR) X(NAME##_RP) X(NAME##_PR) X(NAME##_PP)

// ORDER OPCODE. `d` is the destination register or the jump target, `a` and `b` the operands,
// `p` a binding, a built-in or a function, `n` a count or a type.
#define ZIVOREV_OPCODES(X)                                                                         \
    X(LoadK) /* R[d] = *a (a constant)                                                     */      \
    X(LoadV) /* R[d] = the variable of binding p                                           */      \
    ZIVOREV_SHAPES(X, Add) /* R[d] = a + b, and so on for each arithmetic operator            */   \
    ZIVOREV_SHAPES(X, Sub)                                                                         \
    ZIVOREV_SHAPES(X, Mul)                                                                         \
    ZIVOREV_SHAPES(X, Div)                                                                         \
    ZIVOREV_SHAPES(X, Mod)                                                                         \
    ZIVOREV_SHAPES(X, Eq) /* R[d] = a == b, as a value true or false                         */    \
    ZIVOREV_SHAPES(X, Ne)                                                                          \
    ZIVOREV_SHAPES(X, Lt)                                                                          \
    ZIVOREV_SHAPES(X, Gt)                                                                          \
    X(Logic) /* R[d] = a && b or a || b (n is the Op): both are evaluated already          */      \
    ZIVOREV_SHAPES(X, JumpUnlessEq) /* unless a == b, jump to d                               */   \
    ZIVOREV_SHAPES(X, JumpUnlessNe)                                                                \
    ZIVOREV_SHAPES(X, JumpUnlessLt)                                                                \
    ZIVOREV_SHAPES(X, JumpUnlessGt)                                                                \
    X(JumpUnless) /* unless the text of a is "true", jump to d                                */   \
    X(Jump)       /* jump to d                                                                  */ \
    X(Not)        /* R[d] = not (the text of a is "true")                                       */ \
    X(Inc)     /* the variable of binding p counts up; R[d] = the count before (d: noReg: none) */ \
    X(Declare) /* defines the variable of binding p as a, typed n                            */    \
    X(DeclareGlobal) /* the same in the global scope                                          */   \
    X(Assign) /* the variable of binding p takes the text of a                              */     \
    X(ArrayDeclare) /* binding p gets an array of n elements                                  */   \
    X(ToIndex)   /* R[d] = a as an array index (an integer)                                    */  \
    X(ArrayGet)  /* R[d] = element a of the array of binding p                                 */  \
    X(ArraySet)  /* element a of the array of binding p = b                                    */  \
    X(ToInt)     /* R[d] = a converted to an integer for the built-in named by n               */  \
    X(Builtin)   /* R[d] = built-in p of the n arguments from register a                       */  \
    X(CallCheck) /* the function of binding p must be there and take n arguments              */   \
    X(Call)      /* R[d] = the function of binding p, on the n arguments from register a       */  \
    X(Input)     /* R[d] = a line of standard input                                            */  \
    X(Step)      /* one loop pass, counted against the step budget of a sandboxed run          */  \
    X(Return)    /* ends the call with the value a                                             */  \
    X(ReturnTop) /* a `return` outside any function: an error                                 */   \
    X(Halt)      /* ends the chunk with the value a (an expression's)                          */

enum class Opcode : uint8_t {
#define ZIVOREV_ENUM(name) name,
    ZIVOREV_OPCODES(ZIVOREV_ENUM)
#undef ZIVOREV_ENUM
};

const char* opcodeName(Opcode op);

// Where an operand is: a register, a constant, or a binding's variable. A constant or binding is
// a pointer to its Value (a Binding's variable is its first member), with the low bits telling
// the three apart.
class Operand {
public:
    Operand() = default;
    static Operand reg(uint32_t r) { return Operand((uintptr_t(r) << 3) | 1); }
    static Operand constant(const Value* v) { return Operand(reinterpret_cast<uintptr_t>(v)); }
    static Operand variable(const Binding* b) {
        return Operand(reinterpret_cast<uintptr_t>(b) | 2);
    }
    bool isReg() const { return bits & 1; }
    bool isVariable() const { return bits & 2; }
    uint32_t regIndex() const { return uint32_t(bits >> 3); }
    // The value in place, for a constant or a variable (absent when the variable is not there).
    const Value* place() const { return reinterpret_cast<const Value*>(bits & ~uintptr_t(7)); }
    const Binding* binding() const {
        return reinterpret_cast<const Binding*>(bits & ~uintptr_t(7));
    }

private:
    explicit Operand(uintptr_t bits) : bits(bits) {}
    uintptr_t bits = 0;
};

inline constexpr uint32_t noReg = UINT32_MAX;

struct Instr {
    Opcode op;
    uint8_t pad = 0;
    uint16_t n = 0;
    uint32_t d = noReg;
    Operand a, b;
    void* p = nullptr;
};

// Where an instruction's errors are reported: the statement it belongs to.
struct Place {
    int32_t line;
    uint32_t file;
    uint64_t offset;
};

struct Chunk {
    std::vector<Instr> code;
    std::vector<uint32_t> placeOf; // per instruction, an index into places
    std::vector<Place> places;
    std::deque<Value> constants; // a deque: instructions point at them
    uint32_t registers = 0;

    // Writes the code out, one instruction a line with its source line, for readers of what the
    // compiler chose.
    void list(std::ostream& out) const;
};

} // namespace zivorev
