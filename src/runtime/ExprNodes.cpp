#include "ExprNodes.h"

#include "Error.h"
#include "Stack.h"

#include <algorithm>
#include <cmath>

namespace zivorev {

void dumpIndent(std::ostream& out, int indent) {
    for (int i = 0; i < indent; ++i)
        out << "  ";
}

NumberNode::NumberNode(std::string v)
    : LiteralNode(Value(v.find('.') != std::string::npos ? Type::Float : Type::Int, v)),
      value(std::move(v)), isFloat(value.find('.') != std::string::npos) {}

void NumberNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "NumberNode " << value << (isFloat ? " float" : " int") << '\n';
}

StringNode::StringNode(std::string v) : LiteralNode(Value(Type::String, v)), value(std::move(v)) {}

void StringNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "StringNode \"" << value << "\"\n";
}

void BoolNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "BoolNode " << (value ? "true" : "false") << '\n';
}

void VarAccessNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "VarAccessNode " << symbolName(name) << '\n';
}

BinOpNode::BinOpNode(char op, NodePtr l, NodePtr r)
    : op(op), left(std::move(l)), right(std::move(r)), directLeft(DirectRead::of(left.get())),
      directRight(DirectRead::of(right.get())) {
    depth = 1 + std::max(left->depth, right->depth);
}

DirectRead DirectRead::of(const Node* n) {
    DirectRead d;
    if (auto* lit = dynamic_cast<const LiteralNode*>(n)) d.literal = &lit->constant();
    if (auto* var = dynamic_cast<const VarAccessNode*>(n)) {
        d.variable = var->name;
        d.isVariable = true;
    }
    return d;
}

namespace {

int32_t wrap(int64_t v) {
    return int32_t(uint32_t(uint64_t(v)));
}

template <char Op> inline Value intArithFor(int32_t a, int32_t b) {
    if constexpr (Op == '+') {
        return Value::ofInt(Type::Int, wrap(int64_t(a) + b));
    } else if constexpr (Op == '-') {
        return Value::ofInt(Type::Int, wrap(int64_t(a) - b));
    } else if constexpr (Op == '*') {
        return Value::ofInt(Type::Int, wrap(int64_t(a) * b));
    } else if constexpr (Op == '/') {
        if (b == 0) throw RuntimeError("Runtime Error: Division by zero");
        if (b == -1) return Value::ofInt(Type::Int, wrap(-int64_t(a)));
        return Value::ofInt(Type::Int, a / b);
    } else {
        if (b == 0) throw RuntimeError("Runtime Error: Modulo by zero");
        if (b == -1) return Value::ofInt(Type::Int, 0);
        return Value::ofInt(Type::Int, a % b);
    }
}

Value intArith(char op, int32_t a, int32_t b) {
    switch (op) {
    case '+':
        return intArithFor<'+'>(a, b);
    case '-':
        return intArithFor<'-'>(a, b);
    case '*':
        return intArithFor<'*'>(a, b);
    case '/':
        return intArithFor<'/'>(a, b);
    default:
        return intArithFor<'%'>(a, b);
    }
}

Value floatArith(char op, double a, double b) {
    double r;
    switch (op) {
    case '+':
        r = a + b;
        break;
    case '-':
        r = a - b;
        break;
    case '*':
        r = a * b;
        break;
    case '/':
        r = a / b;
        break;
    default:
        r = std::fmod(a, b);
        break;
    }
    return Value(Type::Float, formatNumber(r));
}

// `op` is one of the comparison characters: '=' (==), '!' (!=), '<' and '>'.
template <typename T> inline bool ordered(char op, T a, T b) {
    switch (op) {
    case '=':
        return a == b;
    case '!':
        return a != b;
    case '<':
        return a < b;
    default:
        return a > b;
    }
}

bool compare(char op, const Value& l, const Value& r) {
    if (l.type() == Type::String && r.type() == Type::String) {
        char lb[16], rb[16];
        return ordered(op, l.text(lb).compare(r.text(rb)), 0);
    }
    const double a = l.toDouble();
    return ordered(op, a, r.toDouble());
}

} // namespace

Value applyBinary(char op, Value l, const Value& r) {
    switch (op) {
    case '+':
        if (l.type() == Type::String || r.type() == Type::String) {
            char buf[16];
            l.appendText(r.text(buf));
            l.setType(Type::String);
            return l;
        }
        [[fallthrough]];
    case '-':
    case '*':
    case '/':
    case '%':
        if (l.type() == Type::Float || r.type() == Type::Float) {
            const double a = l.toDouble();
            return floatArith(op, a, r.toDouble());
        } else {
            const int32_t a = l.toInt();
            return intArith(op, a, r.toInt());
        }
    case '=':
    case '!':
    case '<':
    case '>':
        return Value::ofBool(compare(op, l, r));
    case '&':
        return Value::ofBool(l.isTrue() && r.isTrue());
    case '|':
        return Value::ofBool(l.isTrue() || r.isTrue());
    default:
        return Value::voidValue();
    }
}

namespace {

// The operator on evaluated operands. Two plain integer texts (the common case) are computed
// directly; everything else goes through the operator table. `owned` is the left value when it is
// a temporary that the table may take over (to append to it in place), otherwise null.
template <char Op, bool Test> inline auto finish(const Value& l, const Value& r, Value* owned) {
    constexpr bool arithmetic = Op == '+' || Op == '-' || Op == '*' || Op == '/' || Op == '%';
    constexpr bool comparison = Op == '=' || Op == '!' || Op == '<' || Op == '>';
    if constexpr (arithmetic) {
        if (Value::bothPlainInts(l, r)) {
            if constexpr (Test)
                return intArithFor<Op>(l.heldInt(), r.heldInt()).isTrue();
            else
                return intArithFor<Op>(l.heldInt(), r.heldInt());
        }
    } else if constexpr (comparison) {
        if (Value::bothComparableInts(l, r)) {
            if constexpr (Test)
                return ordered(Op, l.heldInt(), r.heldInt());
            else
                return Value::ofBool(ordered(Op, l.heldInt(), r.heldInt()));
        }
    }
    Value result = applyBinary(Op, owned ? std::move(*owned) : Value(l), r);
    if constexpr (Test)
        return result.isTrue();
    else
        return result;
}

// A BinOpNode specialised for one operator and one operand shape, so that neither is looked at
// while it runs.
template <char Op, BinOpNode::Shape S> class BinOpFor final : public BinOpNode {
public:
    using BinOpNode::BinOpNode;
    Value eval(Context& ctx) override { return evaluate<false>(ctx); }
    bool test(Context& ctx) override { return evaluate<true>(ctx); }

private:
    template <bool Test> auto evaluate(Context& ctx) {
        checkStack();
        if constexpr (S == Shape::BothDirect) {
            return finish<Op, Test>(directLeft.read(ctx), directRight.read(ctx), nullptr);
        } else if constexpr (S == Shape::RightDirect) {
            Value l = left->eval(ctx);
            return finish<Op, Test>(l, directRight.read(ctx), &l);
        } else if constexpr (S == Shape::LeftDirect) {
            Value l = directLeft.read(ctx); // a copy: evaluating the right side may change it
            const Value r = right->eval(ctx);
            return finish<Op, Test>(l, r, &l);
        } else {
            Value l = left->eval(ctx);
            const Value r = right->eval(ctx);
            return finish<Op, Test>(l, r, &l);
        }
    }
};

template <char Op, BinOpNode::Shape S> std::unique_ptr<BinOpNode> makeOne(NodePtr& l, NodePtr& r) {
    return std::make_unique<BinOpFor<Op, S>>(Op, std::move(l), std::move(r));
}

template <char Op>
std::unique_ptr<BinOpNode> makeFor(BinOpNode::Shape shape, NodePtr& l, NodePtr& r) {
    using S = BinOpNode::Shape;
    switch (shape) {
    case S::BothDirect:
        return makeOne<Op, S::BothDirect>(l, r);
    case S::LeftDirect:
        return makeOne<Op, S::LeftDirect>(l, r);
    case S::RightDirect:
        return makeOne<Op, S::RightDirect>(l, r);
    default:
        return makeOne<Op, S::Evaluated>(l, r);
    }
}

// The first of Ops that equals `op` builds the node.
template <char... Ops>
std::unique_ptr<BinOpNode> makeSpecialised(char op, BinOpNode::Shape shape, NodePtr& l,
                                           NodePtr& r) {
    std::unique_ptr<BinOpNode> node;
    ((op == Ops && (node = makeFor<Ops>(shape, l, r))) || ...);
    return node;
}

} // namespace

std::unique_ptr<BinOpNode> BinOpNode::make(char op, NodePtr l, NodePtr r) {
    auto node = makeSpecialised<'+', '-', '*', '/', '%', '=', '!', '<', '>'>(
        op, shapeOf(l.get(), r.get()), l, r);
    if (!node) node = std::make_unique<BinOpNode>(op, std::move(l), std::move(r));
    return node;
}

BinOpNode::Shape BinOpNode::shapeOf(const Node* l, const Node* r) {
    const bool dl = DirectRead::of(l).usable(), dr = DirectRead::of(r).usable();
    return dl ? (dr ? Shape::BothDirect : Shape::LeftDirect)
              : (dr ? Shape::RightDirect : Shape::Evaluated);
}

// The unspecialised node: any operator character, operands always evaluated.
Value BinOpNode::eval(Context& ctx) {
    checkStack();
    Value l = left->eval(ctx);
    return applyBinary(op, std::move(l), right->eval(ctx));
}

void BinOpNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "BinOpNode " << op << '\n';
    left->dump(out, indent + 1);
    right->dump(out, indent + 1);
}

UnaryOpNode::UnaryOpNode(std::string o, NodePtr operand)
    : op(std::move(o)), operand(std::move(operand)) {
    depth = 1 + this->operand->depth;
}

Value UnaryOpNode::eval(Context& ctx) {
    checkStack();
    Value v = operand->eval(ctx);
    if (op == "!") return Value::ofBool(!v.isTrue());
    return v;
}

void UnaryOpNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "UnaryOpNode " << op << '\n';
    operand->dump(out, indent + 1);
}

int32_t PostIncNode::increment(Context& ctx) {
    Value* slot = ctx.lookupVar(name);
    if (!slot) Context::missingVar(name);
    const int32_t n = slot->toInt();
    *slot = Value::ofInt(slot->type(), wrap(int64_t(n) + 1));
    return n;
}

void PostIncNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "PostIncNode " << symbolName(name) << '\n';
}

} // namespace zivorev
