#include "Code.h"

#include "runtime/Symbol.h"

#include <iomanip>

namespace zivorev {

const char* opcodeName(Opcode op) {
    static const char* const names[] = {
#define ZIVOREV_NAME(name) #name,
        ZIVOREV_OPCODES(ZIVOREV_NAME)
#undef ZIVOREV_NAME
    };
    return names[size_t(op)];
}

namespace {

void show(std::ostream& out, const Operand& o, const SymbolTable& symbols) {
    if (o.isReg()) {
        out << " r" << o.regIndex();
    } else if (o.isVariable()) {
        out << ' ' << symbols.name(o.binding()->name);
    } else if (const Value* v = o.place()) {
        TextBuf buf;
        out << " '" << v->text(buf) << '\'';
    } else {
        out << " -";
    }
}

bool usesA(Opcode op) {
    switch (op) {
    case Opcode::LoadV:
    case Opcode::Jump:
    case Opcode::Inc:
    case Opcode::IncJumpIfLt:
    case Opcode::ArrayDeclare:
    case Opcode::CallCheck:
    case Opcode::Input:
    case Opcode::Step:
    case Opcode::ReturnTop:
        return false;
    default:
        return true;
    }
}

bool usesB(Opcode op) {
    return (op >= Opcode::Add_RR && op <= Opcode::JumpUnlessGt_PP) ||
           (op >= Opcode::JumpIfEq_RR && op <= Opcode::JumpIfGt_PP) || op == Opcode::ArraySet ||
           op == Opcode::IncJumpIfLt;
}

bool namesBinding(Opcode op) {
    if (op >= Opcode::AddTo_RR && op <= Opcode::ModTo_PP) return true;
    switch (op) {
    case Opcode::LoadV:
    case Opcode::Inc:
    case Opcode::IncJumpIfLt:
    case Opcode::Declare:
    case Opcode::DeclareLocal:
    case Opcode::DeclareGlobal:
    case Opcode::Assign:
    case Opcode::ArrayDeclare:
    case Opcode::ArrayGet:
    case Opcode::ArraySet:
    case Opcode::CallCheck:
    case Opcode::Call:
        return true;
    default:
        return false;
    }
}

} // namespace

bool jumps(Opcode op) {
    return (op >= Opcode::JumpUnlessEq_RR && op <= Opcode::JumpUnlessGt_PP) ||
           (op >= Opcode::JumpIfEq_RR && op <= Opcode::JumpIfGt_PP) || op == Opcode::JumpUnless ||
           op == Opcode::JumpIf || op == Opcode::Jump || op == Opcode::IncJumpIfLt;
}

namespace {
// Whether `d` of the instruction names a register: it is a jump target, the size of an array, or
// noReg otherwise.
bool registerD(const Instr& in) {
    return !jumps(in.op) && in.op != Opcode::ArrayDeclare && in.d != noReg;
}
} // namespace

void Chunk::finish() {
    for (size_t i = 0; i < code.size(); ++i) {
        Instr& in = code[i];
        if (jumps(in.op))
            in.d -= uint32_t(i); // wraps for a jump back
        else if (registerD(in))
            in.d *= uint32_t(sizeof(Value));
    }
}

void Chunk::list(std::ostream& out, const SymbolTable& symbols) const {
    out << code.size() << " instructions, " << registers << " registers\n";
    for (size_t i = 0; i < code.size(); ++i) {
        const Instr& in = code[i];
        const Place& at = places[placeOf[i]];
        out << std::setw(5) << i << "  [" << std::setw(4) << at.line << "]  " << std::left
            << std::setw(16) << opcodeName(in.op) << std::right;
        if (jumps(in.op))
            out << " to " << uint32_t(i + in.d);
        else if (in.op == Opcode::ArrayDeclare)
            out << " size " << in.d;
        else if (registerD(in) && in.op != Opcode::DeclareLocal)
            out << " r" << in.d / sizeof(Value) << " =";
        if (namesBinding(in.op))
            out << ' ' << symbols.name(static_cast<const Binding*>(in.p)->name);
        if (usesA(in.op)) show(out, in.operandA(), symbols);
        if (usesB(in.op)) show(out, in.operandB(), symbols);
        if (in.op == Opcode::Call || in.op == Opcode::Builtin || in.op == Opcode::CallCheck)
            out << " (" << in.n << " arguments)";
        if (in.op == Opcode::DeclareLocal) out << " (hides into r" << in.d / sizeof(Value) << ')';
        out << '\n';
    }
}

} // namespace zivorev
