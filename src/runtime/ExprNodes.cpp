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

inline Value intArith(char op, int32_t a, int32_t b) {
    switch (op) {
    case '+':
        return Value::ofInt(Type::Int, wrap(int64_t(a) + b));
    case '-':
        return Value::ofInt(Type::Int, wrap(int64_t(a) - b));
    case '*':
        return Value::ofInt(Type::Int, wrap(int64_t(a) * b));
    case '/':
        if (b == 0) throw RuntimeError("Runtime Error: Division by zero");
        if (b == -1) return Value::ofInt(Type::Int, wrap(-int64_t(a)));
        return Value::ofInt(Type::Int, a / b);
    default: // '%'
        if (b == 0) throw RuntimeError("Runtime Error: Modulo by zero");
        if (b == -1) return Value::ofInt(Type::Int, 0);
        return Value::ofInt(Type::Int, a % b);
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

bool compare(char op, const Value& l, const Value& r) {
    if (l.type == Type::String && r.type == Type::String) {
        char lb[16], rb[16];
        const int c = l.text(lb).compare(r.text(rb));
        switch (op) {
        case '=':
            return c == 0;
        case '!':
            return c != 0;
        case '<':
            return c < 0;
        default:
            return c > 0;
        }
    }
    const double a = l.toDouble();
    const double b = r.toDouble();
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

} // namespace

Value applyBinary(char op, Value l, const Value& r) {
    switch (op) {
    case '+':
        if (l.type == Type::String || r.type == Type::String) {
            char buf[16];
            l.appendText(r.text(buf));
            l.type = Type::String;
            return l;
        }
        [[fallthrough]];
    case '-':
    case '*':
    case '/':
    case '%':
        if (l.type == Type::Float || r.type == Type::Float) {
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

// Integer arithmetic and numeric comparison on two plain integer texts, the common case, without
// converting through text. Returns false when the operator table needs the general path.
inline bool fastIntPath(char op, const Value& l, const Value& r, Value& out) {
    if (!l.holdsInt() || !r.holdsInt()) return false;
    const bool stringish = l.type == Type::String || r.type == Type::String;
    const int32_t a = l.heldInt(), b = r.heldInt();
    switch (op) {
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
        if (stringish || l.type == Type::Float || r.type == Type::Float) return false;
        out = intArith(op, a, b);
        return true;
    case '=':
    case '!':
    case '<':
    case '>': {
        if (l.type == Type::String && r.type == Type::String) return false;
        const bool res = op == '=' ? a == b : op == '!' ? a != b : op == '<' ? a < b : a > b;
        out = Value::ofBool(res);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// Both operands evaluated, left first. `owned` is the left value when it is a temporary that the
// operator may take over (to append to it in place), otherwise null.
struct BinOpNode::Operands {
    Value leftTemp, rightTemp;
    const Value* l;
    const Value* r;
    Value* owned = nullptr;

    Operands(BinOpNode& n, Context& ctx) {
        if (n.directLeft.usable() && n.directRight.usable()) {
            l = &n.directLeft.read(ctx);
            r = &n.directRight.read(ctx);
            return;
        }
        leftTemp = n.directLeft.usable() ? n.directLeft.read(ctx) : n.left->eval(ctx);
        l = owned = &leftTemp;
        if (n.directRight.usable()) {
            r = &n.directRight.read(ctx);
        } else {
            rightTemp = n.right->eval(ctx);
            r = &rightTemp;
        }
    }
    Value general(char op) { return applyBinary(op, owned ? std::move(*owned) : Value(*l), *r); }
};

Value BinOpNode::eval(Context& ctx) {
    checkStack();
    Operands o(*this, ctx);
    Value out;
    if (fastIntPath(op, *o.l, *o.r, out)) return out;
    return o.general(op);
}

bool BinOpNode::test(Context& ctx) {
    checkStack();
    Operands o(*this, ctx);
    const Value& l = *o.l;
    const Value& r = *o.r;
    if (l.holdsInt() && r.holdsInt() && !(l.type == Type::String && r.type == Type::String)) {
        const int32_t a = l.heldInt(), b = r.heldInt();
        switch (op) {
        case '=':
            return a == b;
        case '!':
            return a != b;
        case '<':
            return a < b;
        case '>':
            return a > b;
        default:
            break;
        }
    }
    Value out;
    if (fastIntPath(op, l, r, out)) return out.isTrue();
    return o.general(op).isTrue();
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

Value PostIncNode::eval(Context& ctx) {
    Value* slot = ctx.lookupVar(name);
    if (!slot) Context::missingVar(name);
    const int32_t n = slot->toInt();
    *slot = Value::ofInt(slot->type, wrap(int64_t(n) + 1));
    return Value::ofInt(Type::Int, n);
}

void PostIncNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "PostIncNode " << symbolName(name) << '\n';
}

} // namespace zivorev
