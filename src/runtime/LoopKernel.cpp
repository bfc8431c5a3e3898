#include "LoopKernel.h"

#include "ControlNodes.h"
#include "ExprNodes.h"
#include "FloatArith.h"
#include "FloatPlan.h"
#include "IntArith.h"
#include "Sandbox.h"
#include "VarNodes.h"

#include <cmath>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace zivorev {

namespace {

// How the operators see a number in a register: an integer typed neither "float" nor "string"
// (integer arithmetic applies when both operands are one), a number typed "float" (float
// arithmetic applies when either operand is one), or another number: a variable typed "int"
// holding a fraction, which neither applies to.
enum Kind : uint8_t { Int = 0, Float = 1, Other = 2 };

// What a register holds: an operation's result or a literal, a variable typed "float", or another
// variable, whose kind then follows from the number it is given.
enum class Role : uint8_t { Temp, FloatVar, OtherVar };

// How an operator's step reads its right operand: as any number, as a literal that is exactly its
// millionths (Exact), or as a literal power of two that scales (Scale).
enum class Shape : uint8_t { Plain, Exact, Scale };

// Bounds on what one kernel holds, far beyond a loop anyone writes.
constexpr size_t maxRegs = 1024;
constexpr size_t maxSteps = 1024;
constexpr uint32_t maxExprDepth = 64;
constexpr int maxShift = 30;

} // namespace

struct LoopKernel::Reg {
    double num = 0;    // integers too: every 32-bit integer is exact as a double
    int64_t milli = 0; // num * 10^6, exact: every number held as one has six decimals at most
    Kind kind = Int;
    Role role = Role::Temp;
};

// One operation. Each runs the next itself (a tail call), so a pass is a chain of jumps; it returns
// null when the pass is done, or the step that declined or ended the loop.
struct LoopKernel::Step {
    const Step* (*run)(const Step*);
    Reg* dst;
    const Reg* a;
    const Reg* b;
    double factor = 1; // Shape::Scale: 2^shift, which the operation multiplies by
    int32_t shift = 0;
    uint32_t statement;       // where a declined pass goes on
    uint16_t dstAt, aAt, bAt; // the registers by index, while the kernel is built
};

namespace {

using Reg = LoopKernel::Reg;
using Step = LoopKernel::Step;
using Run = const Step* (*)(const Step*);

[[gnu::always_inline]] inline const Step* next(const Step* s) {
    return s[1].run(s + 1);
}

// Millionths of the largest magnitude a float result is held as a number below.
constexpr int64_t heldMilliLimit = int64_t(2147483648) * 1000000;

// The value a variable holds when it is given `num` of kind `kind`: an assignment keeps the
// variable's type name and takes the text, which reads as an integer exactly when the number is
// integral and not -0.
[[gnu::always_inline]] inline void put(Reg& r, double num, int64_t milli, Kind kind) {
    r.num = num;
    r.milli = milli;
    if (r.role == Role::FloatVar) {
        r.kind = Float;
    } else {
        const auto n = int32_t(num); // |num| < 2^31: a kernel's numbers are held as numbers
        r.kind = kind == Int || (double(n) == num && (n != 0 || !std::signbit(num))) ? Int : Other;
    }
}

// A sum or difference of two numbers held as numbers, rounded to six decimals, is the sum or
// difference of their millionths: each operand is within half a unit in the last place of its
// millionths over 10^6, and the operation adds half a unit more; below 2^32 these three are under
// 0.36 millionths together, so the rounded result is never pulled off that integer. A zero keeps
// the sign the double operation gives it.
template <Op O>
[[gnu::always_inline]] inline bool floatSum(const Reg& a, const Reg& b, double& d, int64_t& milli) {
    milli = O == Op::Add ? a.milli + b.milli : a.milli - b.milli;
    if (!(milli > -heldMilliLimit && milli < heldMilliLimit)) return false;
    d = milli != 0 ? double(milli) / sixDecimal::million : floatArith<O>(a.num, b.num);
    return true;
}

// With `b` a literal whose double is its millionths over 10^6 exactly (9.75, 0.015625), the
// rounded remainder of a number held as one is the remainder of the millionths. The dividend is
// within 0.12 millionths of its own, so where that remainder is not zero the quotient is the same
// integer, fmod's exact result lies within 0.12 millionths of it, and rounding gives it back. And
// an integer times such a literal is exactly its millionths times the literal's.
template <Op O>
[[gnu::always_inline]] inline bool exactStep(const Reg& a, const Reg& b, double& d,
                                             int64_t& milli) {
    if constexpr (O == Op::Mod) {
        milli = a.milli % b.milli;
        if (milli == 0) return false;
    } else {
        static_assert(O == Op::Mul);
        if (a.kind != Int || __builtin_mul_overflow(int64_t(a.num), b.milli, &milli) ||
            !(milli > -heldMilliLimit && milli < heldMilliLimit))
            return false;
        if (milli == 0) {
            d = a.num * b.num; // the sign of zero
            return true;
        }
    }
    d = double(milli) / sixDecimal::million;
    return true;
}

template <bool ToVar>
[[gnu::always_inline]] inline const Step* write(const Step* s, double num, int64_t milli,
                                                Kind kind) {
    if constexpr (ToVar) {
        put(*s->dst, num, milli, kind);
    } else {
        s->dst->num = num;
        s->dst->milli = milli;
        s->dst->kind = kind;
    }
    return next(s);
}

// A float result whose scaled product is an exact tie, kept out of line so that the steps need
// no stack frame.
template <bool ToVar>
[[gnu::cold, gnu::noinline]] const Step* tiedResult(const Step* s, double x, double p, double r) {
    r = sixDecimal::tieMillionths(x, p, r);
    const double d = std::copysign(r / sixDecimal::million, x);
    if (!(std::fabs(d) < sixDecimal::nearLimit)) return s;
    return write<ToVar>(s, d, int64_t(r), Float);
}

// A number held as one times a power of two, 2^shift: the product is exact, and it is the double
// nearest its millionths times 2^shift as the operand was for its own, so it needs no rounding
// where those millionths are an integer, always for a positive shift, and for a negative one
// where the operand's millionths are a multiple of 2^-shift.
[[gnu::always_inline]] inline bool scaled(const Step* s, const Reg& a, double& d, int64_t& milli) {
    if (s->shift >= 0) {
        if (__builtin_mul_overflow(a.milli, int64_t(1) << s->shift, &milli) ||
            !(milli > -heldMilliLimit && milli < heldMilliLimit))
            return false;
    } else {
        if ((a.milli & ((int64_t(1) << -s->shift) - 1)) != 0) return false;
        milli = a.milli >> -s->shift; // exact: a multiple of 2^-shift
    }
    d = a.num * s->factor;
    return true;
}

template <Op O, bool ToVar, Shape S = Shape::Plain> const Step* arith(const Step* s) {
    const Reg& a = *s->a;
    const Reg& b = *s->b;
    double result = 0;
    int64_t milli = 0;
    Kind kind;
    bool exactly = false;
    if constexpr (S == Shape::Exact) exactly = exactStep<O>(a, b, result, milli);
    if constexpr (S == Shape::Scale)
        exactly = ((a.kind | b.kind) & Float) != 0 && scaled(s, a, result, milli);
    if (exactly) {
        kind = Float;
    } else if ((a.kind | b.kind) == Int) {
        const auto x = int32_t(a.num), y = int32_t(b.num);
        if constexpr (O == Op::Div || O == Op::Mod) {
            if (y == 0) return s; // the node raises the error
        }
        const int32_t n = intArith<O>(x, y);
        result = double(n);
        milli = int64_t(n) * 1000000;
        kind = Int;
    } else if (((a.kind | b.kind) & Float) != 0) {
        if constexpr (O == Op::Add || O == Op::Sub) {
            if (!floatSum<O>(a, b, result, milli)) return s;
        } else {
            // Scaling by a power of two is exact, so its product is the quotient bit for bit.
            const double x = S == Shape::Scale ? a.num * s->factor : floatArith<O>(a.num, b.num);
            double p, r;
            if (!(std::fabs(x) <= sixDecimal::nearLimit)) return s;
            if (!sixDecimal::untiedMillionths(x, p, r)) [[unlikely]]
                return tiedResult<ToVar>(s, x, p, r);
            result = std::copysign(r / sixDecimal::million, x);
            milli = int64_t(r);
            if (!(std::fabs(result) < sixDecimal::nearLimit)) return s;
        }
        kind = Float;
    } else {
        return s;
    }
    return write<ToVar>(s, result, milli, kind);
}

// The condition's comparison: where it fails, the loop ends, and the step itself is returned.
template <Op O> const Step* comparison(const Step* s) {
    if (!ordered<O>(s->a->num, s->b->num)) return s;
    return next(s);
}

const Step* move(const Step* s) {
    const Reg& a = *s->a;
    put(*s->dst, a.num, a.milli, a.kind);
    return next(s);
}

const Step* increment(const Step* s) {
    Reg& x = *s->dst;
    if (x.kind != Int) return s;
    const auto n = int32_t(uint32_t(int32_t(x.num)) + 1u); // wraps, as `++` does
    x.num = double(n);
    x.milli = int64_t(n) * 1000000;
    return next(s);
}

const Step* passDone(const Step*) {
    return nullptr;
}

// The kind a number read from `v` has, or false when `v` is no number held as one (or is typed
// "string", or is absent).
bool kindOf(const Value& v, Reg& r) {
    if (v.type() == Type::String || !v.numeric(r.num)) return false;
    int32_t n;
    r.kind = v.type() == Type::Float ? Float : v.plainInt(n) ? Int : Other;
    r.milli = int64_t(sixDecimal::nearMillionths(r.num)); // exact: r.num has six decimals at most
    return true;
}

// The statements a kernel can hold.
enum class StatementKind : uint8_t { Assign, Increment, Other };

StatementKind statementKind(const Node* n) {
    const std::type_info& t = typeid(*n);
    if (t == typeid(VarAssignNode)) return StatementKind::Assign;
    if (t == typeid(PostIncNode)) return StatementKind::Increment;
    return StatementKind::Other;
}

// Calls `f` with `shape` as a compile-time constant (a std::integral_constant).
template <typename F> Run withShape(Shape shape, F&& f) {
    switch (shape) {
    case Shape::Exact:
        return f(std::integral_constant<Shape, Shape::Exact>());
    case Shape::Scale:
        return f(std::integral_constant<Shape, Shape::Scale>());
    case Shape::Plain:
        break;
    }
    return f(std::integral_constant<Shape, Shape::Plain>());
}

} // namespace

// Turns a loop's nodes into steps, or finds that it cannot.
class KernelBuilder {
public:
    explicit KernelBuilder(LoopKernel& k) : kernel(k) {}

    bool condition(const Node& n) {
        auto* test = dynamic_cast<const BinOpNode*>(&n);
        if (!test || !isComparison(test->op)) return false;
        int a, b;
        if (!expression(test->left.get(), 0, a) || !expression(test->right.get(), 0, b))
            return false;
        return emit(withOp(test->op,
                           [](auto o) -> Run {
                               if constexpr (isComparison(o()))
                                   return &comparison<o()>;
                               else
                                   return nullptr; // refused above
                           }),
                    a, a, b, 0);
    }

    // The end of a pass, and the steps' registers by address.
    bool finish() {
        if (!emit(&passDone, 0, 0, 0, 0)) return false;
        for (Step& s : kernel.code) {
            s.dst = &kernel.regs[s.dstAt];
            s.a = &kernel.regs[s.aAt];
            s.b = &kernel.regs[s.bAt];
        }
        return true;
    }

    // An assignment or a `++` of a variable.
    bool statement(Node* n, uint32_t index) {
        const StatementKind kind = statementKind(n);
        if (kind == StatementKind::Increment) {
            const int x = variable(static_cast<PostIncNode*>(n)->binding, true);
            return x >= 0 && emit(&increment, x, x, x, index);
        }
        if (kind != StatementKind::Assign) return false;
        auto* assign = static_cast<VarAssignNode*>(n);
        const int x = variable(assign->binding, true);
        if (x < 0) return false;
        const size_t before = kernel.code.size();
        int value;
        if (!expression(assign->expr.get(), index, value, x)) return false;
        // An operator's last step writes the variable itself; a lone operand is copied.
        return kernel.code.size() != before || emit(&move, x, value, value, index);
    }

private:
    // The register an expression's value is in, after the steps that compute it. An operator's
    // result goes into `target` where one is given.
    bool expression(const Node* n, uint32_t index, int& out, int target = -1) {
        n = plainTree(n);
        if (n->depth > maxExprDepth) return false;
        if (auto* var = dynamic_cast<const VarAccessNode*>(n)) {
            out = variable(var->binding, false);
            return out >= 0;
        }
        if (auto* lit = dynamic_cast<const LiteralNode*>(n))
            return literal(lit->constant(), target < 0, out);
        auto* op = dynamic_cast<const BinOpNode*>(n);
        if (!op || !isArithmetic(op->op)) return false;
        int a, b;
        if (!expression(op->left.get(), index, a) || !expression(op->right.get(), index, b))
            return false;
        // A product's literal goes right, where the specialised steps look for it.
        if (op->op == Op::Mul && (exact.count(a) || powers.count(a)) &&
            !(exact.count(b) || powers.count(b)))
            std::swap(a, b);
        Shape shape = Shape::Plain;
        if ((op->op == Op::Mul || op->op == Op::Div) && powers.count(b))
            shape = Shape::Scale;
        else if ((op->op == Op::Mul || op->op == Op::Mod) && exact.count(b))
            shape = Shape::Exact;
        out = target >= 0 ? target : reg(Role::Temp);
        const Run run = withOp(op->op, [&](auto o) -> Run {
            if constexpr (isArithmetic(o()))
                return withShape(shape, [&](auto sh) -> Run {
                    constexpr Shape shaped = decltype(sh)::value;
                    if constexpr (shaped == Shape::Plain ||
                                  (shaped == Shape::Scale && (o() == Op::Mul || o() == Op::Div)) ||
                                  (shaped == Shape::Exact && (o() == Op::Mul || o() == Op::Mod)))
                        return target >= 0 ? &arith<o(), true, shaped> : &arith<o(), false, shaped>;
                    else
                        return nullptr; // not chosen above
                });
            else
                return nullptr; // refused above
        });
        if (out < 0 || !emit(run, out, a, b, index)) return false;
        if (shape == Shape::Scale) {
            int e;
            std::frexp(kernel.regs[size_t(b)].num, &e);
            Step& step = kernel.code.back();
            step.shift = op->op == Op::Mul ? e - 1 : 1 - e;
            step.factor = std::ldexp(1.0, step.shift);
        }
        return true;
    }

    // A literal; `operand` when an operator reads it, which reads a float literal kept as its
    // text ("2.0") as its number. An assignment would copy the text.
    bool literal(const Value& v, bool operand, int& out) {
        Reg r;
        if (!kindOf(v, r)) {
            double d, held;
            if (!operand || !literalNumber(v, d) || !(std::fabs(d) < sixDecimal::nearLimit) ||
                !sixDecimalValue(d, held) || held != d)
                return false;
            r.num = d;
            r.kind = Float;
            r.milli = int64_t(sixDecimal::nearMillionths(d));
        }
        out = reg(Role::Temp);
        if (out < 0) return false;
        kernel.regs[size_t(out)] = r;
        kernel.floatLiteral = kernel.floatLiteral || r.kind == Float;
        const double p = r.num * sixDecimal::million;
        if (r.kind == Float && r.milli != 0 && p == double(r.milli) &&
            productError(r.num, sixDecimal::million, p) == 0)
            exact.insert(out);
        int e;
        if (r.num > 0 && std::frexp(r.num, &e) == 0.5 && e - 1 >= -maxShift && e - 1 <= maxShift)
            powers.insert(out);
        return true;
    }

    // A variable's register; its role is set when the kernel loads it.
    int variable(Binding& b, bool written) {
        auto [at, fresh] = registers.try_emplace(&b, -1);
        if (fresh) {
            at->second = reg(Role::OtherVar);
            if (at->second < 0) return -1;
            kernel.loads.emplace_back(uint32_t(at->second), &b.var);
        }
        if (written && stored.insert(&b).second)
            kernel.stores.emplace_back(uint32_t(at->second), &b.var);
        return at->second;
    }

    int reg(Role role) {
        if (kernel.regs.size() >= maxRegs) return -1;
        kernel.regs.push_back({0, 0, Int, role});
        return int(kernel.regs.size() - 1);
    }

    bool emit(Run run, int dst, int a, int b, uint32_t index) {
        if (!run || kernel.code.size() >= maxSteps) return false;
        kernel.code.push_back(
            {run, nullptr, nullptr, nullptr, 1, 0, index, uint16_t(dst), uint16_t(a), uint16_t(b)});
        return true;
    }

    LoopKernel& kernel;
    std::unordered_map<const Binding*, int> registers;
    std::unordered_set<const Binding*> stored;
    std::unordered_set<int> exact;  // literals typed "float" that are their millionths exactly
    std::unordered_set<int> powers; // literals that are powers of two, 2^-maxShift to 2^maxShift
};

std::unique_ptr<LoopKernel> LoopKernel::of(Node& condition, const NodeList& body, Node* update) {
    // Most loops hold some other statement: they are told apart before anything is built, since
    // every loop is looked at as it is parsed.
    for (const NodePtr& s : body)
        if (statementKind(s.get()) == StatementKind::Other) return nullptr;
    if (update && statementKind(update) == StatementKind::Other) return nullptr;
    std::unique_ptr<LoopKernel> k(new LoopKernel());
    KernelBuilder build(*k);
    if (!build.condition(condition)) return nullptr;
    k->test = &condition;
    k->conditionLength = uint32_t(k->code.size()) - 1; // the comparison ends the loop
    uint32_t index = 0;
    for (const NodePtr& s : body) {
        if (!build.statement(s.get(), index++)) return nullptr;
        k->statements.push_back(s.get());
    }
    if (update) {
        if (!build.statement(update, index)) return nullptr;
        k->statements.push_back(update);
        k->hasUpdate = true;
    }
    if (!build.finish()) return nullptr;
    return k;
}

LoopKernel::~LoopKernel() = default;

LoopKernel::Start LoopKernel::load() {
    bool floats = floatLiteral;
    for (auto [at, slot] : loads) {
        Reg& r = regs[at];
        int32_t n;
        if (slot->plainInt(n)) {
            r = {double(n), int64_t(n) * 1000000, Int, Role::OtherVar};
            continue;
        }
        if (!kindOf(*slot, r)) return Start::NotNumbers;
        r.role = slot->type() == Type::Float ? Role::FloatVar : Role::OtherVar;
        floats = floats || r.kind != Int;
    }
    return floats ? Start::Ready : Start::Integers;
}

void LoopKernel::store() {
    // A register holds what assigning its number gives: the variable keeps its type name.
    for (auto [at, slot] : stores)
        slot->assignHeldFloat(regs[at].num);
}

bool LoopKernel::run(Context& ctx) {
    Start start = load();
    if (start == Start::NotNumbers) {
        // A variable declared from a literal such as "0.0" holds its text until it is first
        // assigned: one pass by the nodes gives it a number.
        if (!test->test(ctx)) return true;
        countStep();
        finishPass(0, ctx);
        start = load();
    }
    if (start != Start::Ready) return false;
    const Step* const first = code.data();
    const Step* const exit = first + conditionLength; // the comparison
    const Step* stop;
#ifdef ZIVOREV_FUZZING
    try {
        while (!(stop = first->run(first)))
            countStep();
    } catch (...) {
        store();
        throw;
    }
#else
    while (!(stop = first->run(first))) {
    }
#endif
    store();
    if (stop == exit) return true;
    if (stop > exit) finishPass(stop->statement, ctx);
    return false;
}

void LoopKernel::finishPass(uint32_t statement, Context& ctx) {
    const size_t bodySize = statements.size() - (hasUpdate ? 1 : 0);
    // The body's statements place their errors as a block does; the update's are the loop's.
    for (size_t i = statement; i < bodySize; ++i) {
        try {
            statements[i]->exec(ctx);
        } catch (const std::exception& e) {
            placeError(e, *statements[i]);
        }
    }
    if (hasUpdate) statements.back()->exec(ctx);
}

} // namespace zivorev
