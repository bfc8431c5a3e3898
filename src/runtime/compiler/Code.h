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
    ZIVOREV_SHAPES(X, AddTo) /* the variable of binding p = a + b, and so on */                    \
    ZIVOREV_SHAPES(X, SubTo)                                                                       \
    ZIVOREV_SHAPES(X, MulTo)                                                                       \
    ZIVOREV_SHAPES(X, DivTo)                                                                       \
    ZIVOREV_SHAPES(X, ModTo)                                                                       \
    X(Logic) /* R[d] = a && b or a || b (n is the Op): both are evaluated already          */      \
    ZIVOREV_SHAPES(X, JumpUnlessEq) /* unless a == b, jump to d                               */   \
    ZIVOREV_SHAPES(X, JumpUnlessNe)                                                                \
    ZIVOREV_SHAPES(X, JumpUnlessLt)                                                                \
    ZIVOREV_SHAPES(X, JumpUnlessGt)                                                                \
    X(JumpUnless) /* unless the text of a is "true", jump to d                                */   \
    ZIVOREV_SHAPES(X, JumpIfEq) /* if a == b, jump to d */                                         \
    ZIVOREV_SHAPES(X, JumpIfNe)                                                                    \
    ZIVOREV_SHAPES(X, JumpIfLt)                                                                    \
    ZIVOREV_SHAPES(X, JumpIfGt)                                                                    \
    X(JumpIf) /* if the text of a is "true", jump to d */                                          \
    X(Jump)   /* jump to d                                                                  */     \
    X(Not)    /* R[d] = not (the text of a is "true")                                       */     \
    X(Inc)    /* the variable of binding p counts up; R[d] = the count before (d: noReg: none) */  \
    X(IncJumpIfLt) /* a counting loop's step: Inc p, then JumpIfLt_PP on it and b, to d or on  */  \
    /* past the two instructions that follow, which are that Inc and that JumpIfLt_PP and run  */  \
    /* instead where the variable or b is no plain integer                                    */   \
    X(Declare) /* defines the variable of binding p as a, typed n                            */    \
    X(DeclareLocal)  /* the same in a call, which keeps what it hides in R[d] and its depth in     \
                        R[d+1] */                                                                  \
    X(DeclareGlobal) /* the same in the global scope                                          */   \
    X(Assign) /* the variable of binding p takes the text of a                              */     \
    X(ArrayDeclare) /* binding p gets an array of n elements                                  */   \
    X(ToIndex)   /* R[d] = a as an array index (an integer)                                    */  \
    X(ArrayGet)  /* R[d] = element a of the array of binding p                                 */  \
    X(ArraySet)  /* element a of the array of binding p = b                                    */  \
    X(ToInt)     /* R[d] = a converted to an integer for the built-in named by n               */  \
    X(Builtin)   /* R[d] = built-in p of the n arguments from register a                       */  \
    X(CallCheck) /* the function of binding p must be there and take n arguments, one deeper */    \
    X(Call)      /* R[d] = the function of binding p, checked, on the n arguments from a       */  \
    X(Input)     /* R[d] = a line of standard input                                            */  \
    X(Step)      /* a loop pass or call: counted when sandboxed; interrupts are taken here    */   \
    X(Return)    /* ends the call with the value a                                             */  \
    X(ReturnLocal) /* the same, first putting back what the call's DeclareLocal hid           */   \
    X(ReturnTop)   /* a `return` outside any function: an error                                 */ \
    X(Halt)        /* ends the chunk with the value a (an expression's)                          */

enum class Opcode : uint8_t {
#define ZIVOREV_ENUM(name) name,
    ZIVOREV_OPCODES(ZIVOREV_ENUM)
#undef ZIVOREV_ENUM
};

const char* opcodeName(Opcode op);
// Whether `d` of the instruction is a jump target.
bool jumps(Opcode op);

// Where an operand is, as the compiler sees it: a register, a constant, or a binding's variable.
// A constant or a variable is the address of its Value.
class Operand {
public:
    Operand() = default;
    static Operand reg(uint32_t r) { return Operand(Kind::Register, r, nullptr); }
    static Operand constant(const Value* v) { return Operand(Kind::Constant, 0, v); }
    static Operand variable(const Binding* b) { return Operand(Kind::Variable, 0, &b->var); }
    bool isReg() const { return kind == Kind::Register; }
    bool isVariable() const { return kind == Kind::Variable; }
    uint32_t regIndex() const { return index; }
    const Value* place() const { return value; }
    const Binding* binding() const { return bindingOfVar(value); }

private:
    enum class Kind : uint8_t { None, Register, Constant, Variable };
    Operand(Kind kind, uint32_t index, const Value* value)
        : kind(kind), index(index), value(value) {}
    Kind kind = Kind::None;
    uint32_t index = 0;
    const Value* value = nullptr;
};

inline constexpr uint32_t noReg = UINT32_MAX;

// An instruction. Its operands `a` and `b` are stored as the machine reads them: a register as
// its byte offset in the frame, a constant or variable as the address of its value; `flags` says
// which, for the instructions whose opcode does not.
struct Instr {
    enum Flags : uint8_t { ARegister = 1, AVariable = 2, BRegister = 4, BVariable = 8 };
    Opcode op;
    uint8_t flags = 0;
    uint16_t n = 0;
    uint32_t d = noReg;
    uintptr_t a = 0, b = 0;
    void* p = nullptr;

    void setA(const Operand& o) { a = encode(o, ARegister, AVariable); }
    void setB(const Operand& o) { b = encode(o, BRegister, BVariable); }
    Operand operandA() const { return decode(a, ARegister, AVariable); }
    Operand operandB() const { return decode(b, BRegister, BVariable); }

private:
    uintptr_t encode(const Operand& o, uint8_t reg, uint8_t var) {
        flags &= uint8_t(~(reg | var));
        if (o.isReg()) {
            flags |= reg;
            return uintptr_t(o.regIndex()) * sizeof(Value);
        }
        if (o.isVariable()) flags |= var;
        return reinterpret_cast<uintptr_t>(o.place());
    }
    Operand decode(uintptr_t bits, uint8_t reg, uint8_t var) const {
        if (flags & reg) return Operand::reg(uint32_t(bits / sizeof(Value)));
        if (flags & var)
            return Operand::variable(bindingOfVar(reinterpret_cast<const Value*>(bits)));
        if (bits == 0) return Operand();
        return Operand::constant(reinterpret_cast<const Value*>(bits));
    }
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
    // Reads that run after code they came before, since that code can neither print nor change
    // anything: the code runs from `start` up to the instruction at `end`, which makes the read.
    // With no `variable`, that is a Call making the check a CallCheck makes elsewhere; else the
    // left operand of an operator, read in place instead of loaded before its right side. In the
    // order of `start`.
    struct LateCheck {
        uint32_t start, end;
        const Binding* variable;
    };
    std::vector<LateCheck> lateChecks;

    // Lays the code out for the machine, once the compiler is done with it: a jump's `d` becomes
    // the distance to its target and a register `d` its byte offset in the frame, as operands
    // are, so that a taken jump and a write to a register are each one add.
    void finish();

    // Writes the code out, one instruction a line with its source line, for readers of what the
    // compiler chose; the names are those of `symbols`.
    void list(std::ostream& out, const SymbolTable& symbols) const;
};

} // namespace zivorev
