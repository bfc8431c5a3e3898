#include "Compiler.h"

#include "Interpreter.h"
#include "functions/Builtins.h"
#include "functions/Function.h"
#include "runtime/Error.h"
#include "runtime/Operators.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace zivorev {

namespace {

using syntax::Kind;

// A number literal's value. A float literal written the way results are written ("1.5", not
// "1.50") is held as its number, like a computed float; any other keeps its text, with the
// number beside it.
Value numberLiteral(const std::string& text, bool isFloat) {
    if (!isFloat) return Value(Type::Int, text);
    Value computed = Value::ofFloat(std::strtod(text.c_str(), nullptr));
    TextBuf buf;
    if (computed.text(buf) == text) return computed;
    Value kept(Type::Float, text);
    if (!kept.isNumberText()) return kept;
    try {
        return Value::ofNumberText(text, textToDouble(text.c_str()));
    } catch (const std::exception&) {
        return kept; // left to fail where it is read as a number
    }
}

// A literal, a variable, or a negated number literal (which folds): operands read in place, with
// nothing run between reading them.
bool readInPlace(const syntax::Node& e) {
    switch (e.kind) {
    case Kind::Number:
    case Kind::String:
    case Kind::Bool:
    case Kind::VarAccess:
        return true;
    case Kind::BinOp: {
        const auto& op = e.as<syntax::BinOpNode>();
        return op.negation && op.right->kind == Kind::Number;
    }
    default:
        return false;
    }
}

// Whether running `e` can neither print, read, call nor change anything: it can only give a value
// or fail. Such arguments may run before their call's check, which then fails only where it
// would have failed first. Walked without recursion, for operator chains of any depth; false
// where it has more than `most` nodes.
bool onlyReads(const syntax::Node& e, size_t most = SIZE_MAX) {
    std::vector<const syntax::Node*> pending{&e};
    while (!pending.empty()) {
        if (most-- == 0) return false;
        const syntax::Node& n = *pending.back();
        pending.pop_back();
        switch (n.kind) {
        case Kind::Number:
        case Kind::String:
        case Kind::Bool:
        case Kind::VarAccess:
            break;
        case Kind::BinOp: {
            const auto& op = n.as<syntax::BinOpNode>();
            if (op.left) pending.push_back(op.left.get());
            if (op.right) pending.push_back(op.right.get());
            break;
        }
        case Kind::Not:
            pending.push_back(n.as<syntax::NotNode>().operand.get());
            break;
        case Kind::ArrayGet:
            pending.push_back(n.as<syntax::ArrayGetNode>().index.get());
            break;
        default:
            return false;
        }
    }
    return true;
}

// The opcode of `op` for operands of the given kinds; the shapes are laid out R R, R P, P R, P P.
Opcode shaped(Opcode first, const Operand& l, const Operand& r) {
    const int shape = (l.isReg() ? 0 : 2) + (r.isReg() ? 0 : 1);
    return Opcode(int(first) + shape);
}

Opcode arithmeticOpcode(Op op) {
    switch (op) {
    case Op::Add:
        return Opcode::Add_RR;
    case Op::Sub:
        return Opcode::Sub_RR;
    case Op::Mul:
        return Opcode::Mul_RR;
    case Op::Div:
        return Opcode::Div_RR;
    case Op::Mod:
        return Opcode::Mod_RR;
    case Op::Equal:
        return Opcode::Eq_RR;
    case Op::NotEqual:
        return Opcode::Ne_RR;
    case Op::Less:
        return Opcode::Lt_RR;
    default:
        return Opcode::Gt_RR;
    }
}

// The opcode that stores `op`'s result in a variable.
Opcode storingOpcode(Op op) {
    switch (op) {
    case Op::Add:
        return Opcode::AddTo_RR;
    case Op::Sub:
        return Opcode::SubTo_RR;
    case Op::Mul:
        return Opcode::MulTo_RR;
    case Op::Div:
        return Opcode::DivTo_RR;
    default:
        return Opcode::ModTo_RR;
    }
}

// The compare-and-jump taken when the comparison `op` is `holds`.
Opcode jumpOpcode(Op op, bool holds) {
    switch (op) {
    case Op::Equal:
        return holds ? Opcode::JumpIfEq_RR : Opcode::JumpUnlessEq_RR;
    case Op::NotEqual:
        return holds ? Opcode::JumpIfNe_RR : Opcode::JumpUnlessNe_RR;
    case Op::Less:
        return holds ? Opcode::JumpIfLt_RR : Opcode::JumpUnlessLt_RR;
    default:
        return holds ? Opcode::JumpIfGt_RR : Opcode::JumpUnlessGt_RR;
    }
}

// An instruction; the second argument is unused, kept so that every instruction reads as its
// fields in order.
Instr instr(Opcode op, uint16_t n = 0, uint32_t d = noReg, Operand a = {}, Operand b = {},
            void* p = nullptr) {
    Instr i;
    i.op = op;
    i.n = n;
    i.d = d;
    i.setA(a);
    i.setB(b);
    i.p = p;
    return i;
}

class Compiler {
public:
    Compiler(Chunk& chunk, Context& context) : chunk(chunk), context(context) {}

    // A statement whose errors are placed at it.
    void statement(const syntax::Node& n) {
        const uint32_t outer = place;
        place = placeFor(n);
        body(n);
        place = outer;
    }
    // The statement parts of `n`, with errors placed where the current place says.
    void body(const syntax::Node& n);
    void topLevel(const syntax::Node& n) {
        place = topPlace = placeFor(n);
        body(n);
        emit(instr(Opcode::Halt)).setA(constant(Value()));
    }
    // A function body. Given `hidden`, its declarations keep what they hide in registers of the
    // call, two for each name, after those the body uses.
    void function(const syntax::BlockNode& block, std::vector<Function::Hidden>* hidden) {
        inFunction = true;
        locals = hidden;
        // The return at the end, which a body without statements has alone, is the body's.
        place = placeFor(block);
        for (const syntax::NodePtr& s : block.statements)
            statement(*s);
        emit(instr(Opcode::Return)).setA(constant(Value()));
        if (!hidden || hidden->empty()) return;
        const uint32_t first = chunk.registers;
        for (Function::Hidden& h : *hidden)
            h.reg = first + 2 * h.reg;
        for (Instr& i : chunk.code) {
            if (i.op == Opcode::DeclareLocal) i.d = first + 2 * i.d;
            if (i.op == Opcode::Return) i.op = Opcode::ReturnLocal;
        }
        chunk.registers += uint32_t(2 * hidden->size());
    }
    void expressionValue(const syntax::Node& e) {
        place = topPlace = placeFor(e);
        const uint32_t r = temp();
        into(e, r);
        emit(instr(Opcode::Halt)).setA(Operand::reg(r));
    }

private:
    Chunk& chunk;
    Context& context;
    bool inFunction = false;
    std::vector<Function::Hidden>* locals = nullptr; // see function()
    uint32_t place = 0, topPlace = 0;
    uint32_t top = 0; // the first free register

    // The index of `name` among the names the function's declarations hide: one pair of
    // registers for each, however often it is declared.
    [[gnu::noinline]] uint32_t local(Binding& name) {
        uint32_t index = 0;
        while (index < locals->size() && (*locals)[index].binding != &name)
            ++index;
        if (index == locals->size()) locals->push_back({&name, index});
        return index;
    }
    uint32_t placeFor(const syntax::Node& n) {
        chunk.places.push_back({n.line, n.file, n.offset});
        return uint32_t(chunk.places.size() - 1);
    }
    Instr& emit(Instr i) {
        chunk.code.push_back(i);
        chunk.placeOf.push_back(place);
        return chunk.code.back();
    }
    uint32_t here() const { return uint32_t(chunk.code.size()); }
    void patch(const std::vector<uint32_t>& jumps, uint32_t target) {
        for (uint32_t j : jumps)
            chunk.code[j].d = target;
    }
    uint32_t temp() {
        const uint32_t r = top++;
        chunk.registers = std::max(chunk.registers, top);
        return r;
    }
    Binding& bind(const std::string& name) {
        return context.binding(context.interpreter().symbols.intern(name));
    }
    Operand constant(Value v) {
        chunk.constants.push_back(std::move(v));
        return Operand::constant(&chunk.constants.back());
    }

    Operand operand(const syntax::Node& e);
    // For an operator that only reads its operands as numbers (`-`, `*`, `/`, `%` and the
    // comparisons, where a number literal is never typed "string"): a literal that keeps its text
    // ("2.0", "007") becomes the number that text reads as, converted here once instead of at
    // every use. `+` keeps the text, which it joins to a string.
    Operand asNumber(Op op, const Operand& o);
    std::optional<Value> foldable(const Operand& o) const {
        if (o.isReg() || o.isVariable()) return std::nullopt;
        return *o.place();
    }
    // The operands of a binary operator, in the order the operator reads them: a variable on the
    // left is read before a right side that runs anything, since that may change it.
    void operands(const syntax::BinOpNode& op, uint32_t dst, Operand& l, Operand& r);
    Operand binary(const syntax::BinOpNode& op, uint32_t dst);
    // The operator on operands had already, into `dst` (or a register of its own above `mark`),
    // or folded into a constant.
    Operand combine(Op op, Operand l, Operand r, uint32_t dst, uint32_t mark);
    // Nesting the parser accepts can still be deeper than the stack left for compiling it.
    void guard(const syntax::Node& n) {
        if (context.interpreter().stack.exhausted())
            throw RuntimeError("Parser Error: Nesting too deep at line " + std::to_string(n.line));
    }
    void into(const syntax::Node& e, uint32_t dst);
    void call(const syntax::FuncCallNode& call, uint32_t dst);
    // Jumps (to be patched) when the condition's truth is `holds`.
    void jumpWhen(const syntax::Node& condition, bool holds, std::vector<uint32_t>& jumps);
    void jumpUnless(const syntax::Node& condition, std::vector<uint32_t>& exits) {
        jumpWhen(condition, false, exits);
    }
    // A loop: its body, then its condition, jumping back while it holds.
    void loop(const syntax::Node& condition, const syntax::BlockNode& body,
              const syntax::Node* update);
    uint32_t countingStepRoom(const syntax::Node& condition, uint32_t start);
    void countingStep(uint32_t step, uint32_t start);
    void discard(const syntax::Node& e);
    void loopStep() {
#ifdef ZIVOREV_FUZZING
        emit(instr(Opcode::Step));
#else
        if (context.interpreter().interruptible) emit(instr(Opcode::Step));
#endif
    }
};

Operand Compiler::operand(const syntax::Node& e) {
    switch (e.kind) {
    case Kind::Number: {
        const auto& number = e.as<syntax::NumberNode>();
        return constant(numberLiteral(number.value, number.isFloat));
    }
    case Kind::String:
        return constant(Value(Type::String, e.as<syntax::StringNode>().value));
    case Kind::Bool:
        return constant(Value::ofBool(e.as<syntax::BoolNode>().value));
    case Kind::VarAccess:
        return Operand::variable(&bind(e.as<syntax::VarAccessNode>().name));
    case Kind::BinOp:
        return binary(e.as<syntax::BinOpNode>(), noReg);
    default: {
        const uint32_t r = temp();
        into(e, r);
        return Operand::reg(r);
    }
    }
}

Operand Compiler::asNumber(Op op, const Operand& o) {
    if (op == Op::Add || op == Op::And || op == Op::Or || o.isReg() || o.isVariable() ||
        !o.place()->isNumberText())
        return o;
    const Value& literal = *o.place();
    try {
        if (literal.type() == Type::Int) return constant(Value::ofInt(Type::Int, literal.toInt()));
        const double x = literal.toDouble();
        if (!std::isfinite(x)) return o;
        return constant(Value::ofExactDouble(x));
    } catch (const std::exception&) {
        return o; // left to fail, or to be read otherwise, where it runs
    }
}

void Compiler::operands(const syntax::BinOpNode& op, uint32_t dst, Operand& l, Operand& r) {
    size_t late = SIZE_MAX;
    if (op.left->kind == Kind::VarAccess && !readInPlace(*op.right)) {
        Binding& name = bind(op.left->as<syntax::VarAccessNode>().name);
        // The operator reads the variable itself where the right side can only give a value or
        // fail: nothing else could tell the two orders apart, and where the right side fails the
        // handler in Vm::execute gives way to the variable's error, had it been missing. The walk
        // is bounded, so that right sides nested in right sides cost no more than their size.
        if (onlyReads(*op.right, 64)) {
            late = chunk.lateChecks.size();
            chunk.lateChecks.push_back({here(), 0, &name});
            l = Operand::variable(&name);
        } else {
            const uint32_t t = dst != noReg ? dst : temp();
            emit(instr(Opcode::LoadV, 0, t, {}, {}, &name));
            l = Operand::reg(t);
        }
    } else if (!readInPlace(*op.left) && dst != noReg) {
        into(*op.left, dst);
        l = Operand::reg(dst);
    } else {
        l = operand(*op.left);
    }
    // With the left side in place, the right one can be computed where the result goes.
    if (!l.isReg() && dst != noReg && !readInPlace(*op.right)) {
        into(*op.right, dst);
        r = Operand::reg(dst);
    } else {
        r = operand(*op.right);
    }
    if (late != SIZE_MAX) chunk.lateChecks[late].end = here();
}

Operand Compiler::binary(const syntax::BinOpNode& op, uint32_t dst) {
    // A chain such as a + b + c + ... is as deep as it is long, on its left: it is taken from its
    // innermost operator outwards, without recursing once per operator.
    std::vector<const syntax::BinOpNode*> spine{&op};
    while (spine.back()->left->kind == Kind::BinOp && !readInPlace(*spine.back()->left))
        spine.push_back(&spine.back()->left->as<syntax::BinOpNode>());
    const uint32_t mark = top;
    Operand result;
    for (size_t k = spine.size(); k-- > 0;) {
        const syntax::BinOpNode& n = *spine[k];
        Operand l, r;
        if (k + 1 == spine.size()) {
            operands(n, dst, l, r);
        } else {
            l = result;
            if (!l.isReg() && dst != noReg && !readInPlace(*n.right)) {
                into(*n.right, dst);
                r = Operand::reg(dst);
            } else {
                r = operand(*n.right);
            }
        }
        result = combine(n.op, l, r, dst, mark);
    }
    return result;
}

Operand Compiler::combine(Op op, Operand l, Operand r, uint32_t dst, uint32_t mark) {
    const auto a = foldable(l), b = foldable(r);
    if (a && b) {
        try {
            Value v = ops::binaryAny(op, *a, *b, nullptr);
            top = mark;
            return constant(std::move(v));
        } catch (const std::exception&) {
            // Left to fail when it runs, where the error is placed.
        }
    }
    l = asNumber(op, l);
    r = asNumber(op, r);
    uint32_t target = dst;
    if (target == noReg) target = l.isReg() && l.regIndex() >= mark ? l.regIndex() : temp();
    if (op == Op::And || op == Op::Or)
        emit(instr(Opcode::Logic, uint16_t(op), target, l, r));
    else
        emit(instr(shaped(arithmeticOpcode(op), l, r), 0, target, l, r));
    top = target >= mark && target != dst ? target + 1 : mark;
    return Operand::reg(target);
}

void Compiler::into(const syntax::Node& e, uint32_t dst) {
    guard(e);
    switch (e.kind) {
    case Kind::BinOp: {
        const Operand o = binary(e.as<syntax::BinOpNode>(), dst);
        if (!o.isReg())
            emit(instr(o.isVariable() ? Opcode::LoadV : Opcode::LoadK, 0, dst, o, {},
                       o.isVariable() ? const_cast<Binding*>(o.binding()) : nullptr));
        return;
    }
    case Kind::VarAccess:
        emit(instr(Opcode::LoadV, 0, dst, {}, {}, &bind(e.as<syntax::VarAccessNode>().name)));
        return;
    case Kind::Number:
    case Kind::String:
    case Kind::Bool:
        emit(instr(Opcode::LoadK, 0, dst, operand(e)));
        return;
    case Kind::Not: {
        const uint32_t mark = top;
        const Operand o = operand(*e.as<syntax::NotNode>().operand);
        emit(instr(Opcode::Not, 0, dst, o));
        top = mark;
        return;
    }
    case Kind::PostInc:
        emit(instr(Opcode::Inc, 0, dst, {}, {}, &bind(e.as<syntax::PostIncNode>().name)));
        return;
    case Kind::ArrayGet: {
        const auto& get = e.as<syntax::ArrayGetNode>();
        Binding& array = bind(get.name);
        const uint32_t mark = top;
        const Operand index = operand(*get.index);
        emit(instr(Opcode::ArrayGet, 0, dst, index, {}, &array));
        top = mark;
        return;
    }
    case Kind::FuncCall:
        call(e.as<syntax::FuncCallNode>(), dst);
        return;
    case Kind::Input:
        emit(instr(Opcode::Input, 0, dst));
        return;
    default: // a statement in an expression's place: the update of a `for`
        body(e);
        return;
    }
}

void Compiler::call(const syntax::FuncCallNode& c, uint32_t dst) {
    Binding& name = bind(c.name);
    const uint16_t argc = uint16_t(c.args.size());
    const BuiltinFn builtin = findBuiltin(c.name, c.args.size());
    // The function is looked up before its arguments run: an unknown name fails first. Call
    // checks it again; when the arguments only read, that check alone does, and an error they
    // raise gives way to the check's (Vm::execute).
    size_t late = SIZE_MAX;
    if (!builtin) {
        // A call counts as a step already; only an interruptible run needs one more look.
        if (context.interpreter().interruptible) emit(instr(Opcode::Step));
#ifndef ZIVOREV_FUZZING // where a call counts against the step budget before its arguments
        if (std::all_of(c.args.begin(), c.args.end(),
                        [](const syntax::NodePtr& a) { return onlyReads(*a); })) {
            late = chunk.lateChecks.size();
            chunk.lateChecks.push_back({here(), 0, nullptr});
        }
#endif
        if (late == SIZE_MAX) emit(instr(Opcode::CallCheck, argc, noReg, {}, {}, &name));
    }
    const uint32_t mark = top;
    const uint32_t base = top;
    for (size_t i = 0; i < c.args.size(); ++i) {
        const uint32_t r = temp();
        into(*c.args[i], r);
        top = r + 1;
        // random() reads its lower bound as an integer before it evaluates the upper one.
        if (i == 0 && builtin && c.name == "random")
            emit(instr(Opcode::ToInt, 0, r, Operand::reg(r), {}, const_cast<char*>("random()")));
    }
    const uint32_t target = dst != noReg ? dst : (c.args.empty() ? temp() : base);
    if (builtin)
        emit(instr(Opcode::Builtin, argc, target, Operand::reg(base), {},
                   reinterpret_cast<void*>(builtin)));
    else
        emit(instr(Opcode::Call, argc, target, Operand::reg(base), {}, &name));
    if (late != SIZE_MAX) chunk.lateChecks[late].end = here() - 1;
    top = mark;
}

void Compiler::jumpWhen(const syntax::Node& condition, bool holds, std::vector<uint32_t>& jumps) {
    const uint32_t mark = top;
    if (condition.kind == Kind::BinOp && isComparison(condition.as<syntax::BinOpNode>().op)) {
        const auto& op = condition.as<syntax::BinOpNode>();
        Operand l, r;
        operands(op, noReg, l, r);
        const auto a = foldable(l), b = foldable(r);
        if (a && b) {
            try {
                if (ops::binaryAny(op.op, *a, *b, nullptr).isTrue() == holds) {
                    jumps.push_back(here());
                    emit(instr(Opcode::Jump));
                }
                top = mark;
                return;
            } catch (const std::exception&) {
            }
        }
        l = asNumber(op.op, l);
        r = asNumber(op.op, r);
        jumps.push_back(here());
        emit(instr(shaped(jumpOpcode(op.op, holds), l, r), 0, noReg, l, r));
        top = mark;
        return;
    }
    if (condition.kind == Kind::Bool) {
        if (condition.as<syntax::BoolNode>().value == holds) {
            jumps.push_back(here());
            emit(instr(Opcode::Jump));
        }
        return;
    }
    const Operand o = operand(condition);
    jumps.push_back(here());
    emit(instr(holds ? Opcode::JumpIf : Opcode::JumpUnless, 0, noReg, o));
    top = mark;
}

void Compiler::loop(const syntax::Node& condition, const syntax::BlockNode& block,
                    const syntax::Node* update) {
    // Laid out with the condition last, so that a pass takes one jump.
    const uint32_t enter = here();
    emit(instr(Opcode::Jump));
    const uint32_t start = here();
    loopStep();
    body(block);
    if (update) discard(*update);
    const uint32_t step = countingStepRoom(condition, start);
    chunk.code[enter].d = here();
    std::vector<uint32_t> again;
    jumpWhen(condition, true, again);
    patch(again, start);
    if (step != noReg) countingStep(step, start);
}

// A loop that ends in `i++` and then tests `i < bound` (bound in place) gets both in one
// instruction before them, which does them at once where both values are plain integers and
// otherwise goes on to them. Declined where the body jumps past its `i++` to the test. Room for
// it is made before the test is compiled, in the place of the `i++`, which moves one on; until
// the test is seen to be what was expected, the room is a jump to the next instruction.
uint32_t Compiler::countingStepRoom(const syntax::Node& condition, uint32_t start) {
    if (here() <= start || condition.kind != Kind::BinOp) return noReg;
    const uint32_t inc = here() - 1;
    const Instr step = chunk.code[inc];
    const auto& test = condition.as<syntax::BinOpNode>();
    if (step.op != Opcode::Inc || step.d != noReg || test.op != Op::Less || test.negation ||
        test.left->kind != Kind::VarAccess || !readInPlace(*test.right) ||
        &bind(test.left->as<syntax::VarAccessNode>().name) != step.p)
        return noReg;
    for (uint32_t i = start; i < inc; ++i)
        if (jumps(chunk.code[i].op) && chunk.code[i].d > inc) return noReg;
    const uint32_t at = chunk.placeOf[inc];
    chunk.code[inc] = instr(Opcode::Jump, 0, inc + 1);
    emit(step);
    chunk.placeOf.back() = at;
    return inc;
}

void Compiler::countingStep(uint32_t step, uint32_t start) {
    const Instr& inc = chunk.code[step + 1];
    const Instr& test = chunk.code[step + 2];
    if (here() != step + 3 || test.op != Opcode::JumpIfLt_PP || test.d != start ||
        !test.operandA().isVariable() || test.operandA().binding() != inc.p)
        return;
    Instr fused = test;
    fused.op = Opcode::IncJumpIfLt;
    fused.p = inc.p;
    chunk.code[step] = fused;
}

// An expression run for its effects, its value dropped.
void Compiler::discard(const syntax::Node& e) {
    const uint32_t mark = top;
    switch (e.kind) {
    case Kind::PostInc:
        emit(instr(Opcode::Inc, 0, noReg, {}, {}, &bind(e.as<syntax::PostIncNode>().name)));
        break;
    case Kind::VarAssign:
        body(e);
        break;
    default: {
        const Operand o = operand(e);
        // A variable alone still has to be there.
        if (o.isVariable())
            emit(instr(Opcode::LoadV, 0, temp(), {}, {}, const_cast<Binding*>(o.binding())));
        break;
    }
    }
    top = mark;
}

void Compiler::body(const syntax::Node& n) {
    if (n.dropped) return;
    guard(n);
    const uint32_t mark = top;
    switch (n.kind) {
    case Kind::FuncDef: // registered while it was parsed
    case Kind::Include: // ran while it was parsed
    case Kind::Using:
        break;
    case Kind::VarDecl:
    case Kind::GlobalVarDecl: {
        const auto& decl = n.as<syntax::VarDeclNode>();
        Binding& name = bind(decl.name);
        const Operand value = operand(*decl.expr);
        const Opcode op = n.kind == Kind::GlobalVarDecl ? Opcode::DeclareGlobal
                          : locals                      ? Opcode::DeclareLocal
                                                        : Opcode::Declare;
        emit(instr(op, uint16_t(typeFromName(decl.type)),
                   op == Opcode::DeclareLocal ? local(name) : noReg, value, {}, &name));
        break;
    }
    case Kind::VarAssign: {
        const auto& assign = n.as<syntax::VarAssignNode>();
        Binding& name = bind(assign.name);
        if (assign.expr->kind == Kind::BinOp &&
            isArithmetic(assign.expr->as<syntax::BinOpNode>().op)) {
            // The operator stores its result in the variable itself.
            const auto& op = assign.expr->as<syntax::BinOpNode>();
            Operand l, r;
            operands(op, noReg, l, r);
            const auto a = foldable(l), b = foldable(r);
            if (a && b) {
                try {
                    const Operand folded = constant(ops::binaryAny(op.op, *a, *b, nullptr));
                    emit(instr(Opcode::Assign, 0, noReg, folded, {}, &name));
                    break;
                } catch (const std::exception&) {
                }
            }
            l = asNumber(op.op, l);
            r = asNumber(op.op, r);
            emit(instr(shaped(storingOpcode(op.op), l, r), 0, noReg, l, r, &name));
            break;
        }
        const Operand value = operand(*assign.expr);
        emit(instr(Opcode::Assign, 0, noReg, value, {}, &name));
        break;
    }
    case Kind::ArrayDecl: {
        const auto& decl = n.as<syntax::ArrayDeclNode>();
        emit(instr(Opcode::ArrayDeclare, 0, uint32_t(decl.size), {}, {}, &bind(decl.name)));
        break;
    }
    case Kind::ArraySet: {
        const auto& set = n.as<syntax::ArraySetNode>();
        Binding& array = bind(set.name);
        Operand index = operand(*set.index);
        if (!readInPlace(*set.expr)) {
            // The index is read and converted before the value runs.
            const uint32_t r = index.isReg() ? index.regIndex() : temp();
            emit(instr(Opcode::ToIndex, 0, r, index));
            index = Operand::reg(r);
        }
        const Operand value = operand(*set.expr);
        emit(instr(Opcode::ArraySet, 0, noReg, index, value, &array));
        break;
    }
    case Kind::Block:
        for (const syntax::NodePtr& s : n.as<syntax::BlockNode>().statements)
            statement(*s);
        break;
    case Kind::If: {
        const auto& branch = n.as<syntax::IfNode>();
        std::vector<uint32_t> otherwise;
        jumpUnless(*branch.condition, otherwise);
        body(*branch.thenBlock);
        if (const syntax::Node* e = branch.elseBranch.get()) {
            const uint32_t skip = here();
            emit(instr(Opcode::Jump));
            patch(otherwise, here());
            if (e->kind == Kind::If)
                statement(*e); // an else-if clause places its errors at itself
            else
                body(*e);
            chunk.code[skip].d = here();
        } else {
            patch(otherwise, here());
        }
        break;
    }
    case Kind::While: {
        const auto& w = n.as<syntax::WhileNode>();
        loop(*w.condition, *w.body, nullptr);
        break;
    }
    case Kind::For: {
        const auto& f = n.as<syntax::ForNode>();
        if (f.init) body(*f.init); // its errors are the loop's
        loop(*f.condition, *f.body, f.update.get());
        break;
    }
    case Kind::Return: {
        const auto& ret = n.as<syntax::ReturnNode>();
        Operand value = ret.expr ? operand(*ret.expr) : constant(Value());
        if (inFunction) {
            emit(instr(Opcode::Return, 0, noReg, value));
        } else {
            // Outside a function the value is still computed, then the statement fails.
            if (value.isVariable())
                emit(
                    instr(Opcode::LoadV, 0, temp(), {}, {}, const_cast<Binding*>(value.binding())));
            const uint32_t at = place;
            place = topPlace;
            emit(instr(Opcode::ReturnTop));
            place = at;
        }
        break;
    }
    default: // a call or an increment
        discard(n);
        break;
    }
    top = mark;
}

// Whether running `body` can declare a variable or an array in the running call, and whether an
// array. Only statements
// declare, and statements stand only in blocks and in the parts of if, while and for; a call
// inside declares in its own scope. The tree may be as deep as the parser allows, so it is walked
// without recursion.
struct Declares {
    bool any = false, arrays = false;
};
Declares mayDeclare(const syntax::BlockNode& body) {
    Declares found;
    std::vector<const syntax::Node*> pending{&body};
    while (!pending.empty()) {
        const syntax::Node* n = pending.back();
        pending.pop_back();
        if (!n || n->dropped) continue;
        switch (n->kind) {
        case Kind::VarDecl:
        case Kind::GlobalVarDecl:
            found.any = true;
            break;
        case Kind::ArrayDecl:
            found.any = found.arrays = true;
            return found;
        case Kind::Block:
            for (const syntax::NodePtr& s : n->as<syntax::BlockNode>().statements)
                pending.push_back(s.get());
            break;
        case Kind::If: {
            const auto& branch = n->as<syntax::IfNode>();
            pending.push_back(branch.thenBlock.get());
            pending.push_back(branch.elseBranch.get());
            break;
        }
        case Kind::While:
            pending.push_back(n->as<syntax::WhileNode>().body.get());
            break;
        case Kind::For: {
            const auto& loop = n->as<syntax::ForNode>();
            pending.push_back(loop.init.get());
            pending.push_back(loop.update.get());
            pending.push_back(loop.body.get());
            break;
        }
        default:
            break;
        }
    }
    return found;
}

} // namespace

Chunk compileStatement(const syntax::Node& statement, Context& context) {
    Chunk chunk;
    Compiler(chunk, context).topLevel(statement);
    chunk.finish();
    return chunk;
}

Chunk compileExpression(const syntax::Node& expression, Context& context) {
    Chunk chunk;
    Compiler(chunk, context).expressionValue(expression);
    chunk.finish();
    return chunk;
}

void defineFunction(const syntax::FuncDefNode& def, Context& context) {
    SymbolTable& symbols = context.interpreter().symbols;
    Binding& name = context.binding(symbols.intern(def.name));
    auto fn = std::make_shared<Function>();
    fn->returnType = def.returnType;
    fn->name = name.name;
    fn->params.reserve(def.params.size());
    for (const syntax::Param& p : def.params) {
        Binding& b = context.binding(symbols.intern(p.name));
        for (const Binding* earlier : fn->bindings)
            if (earlier == &b) fn->distinctParams = false;
        fn->params.push_back({p.type, p.name, &b, typeFromName(p.type)});
        fn->bindings.push_back(&b);
        fn->kinds.push_back(typeFromName(p.type));
        b.parameter = true;
    }
    fn->arity = uint32_t(fn->params.size());
    const Declares declares = mayDeclare(*def.body);
    fn->declares = declares.any;
    fn->swapped = fn->distinctParams ? fn->arity : 0;
    // Parameters that share a name are declared as variables, on the stack of saved bindings,
    // and the body's declarations then go there too, after them.
    fn->scoped = !fn->distinctParams || declares.arrays;
    Compiler(fn->body, context).function(*def.body, fn->distinctParams ? &fn->hidden : nullptr);
    fn->body.finish();
    name.function = std::move(fn);
}

} // namespace zivorev
