#include "Walker.h"

#include "WalkSupport.h"

#include "runtime/Stack.h"

namespace zivorev::check {

using namespace walk;
using syntax::ArrayGetNode;
using syntax::BinOpNode;
using syntax::BoolNode;
using syntax::FuncCallNode;
using syntax::Kind;
using syntax::Node;
using syntax::NodeList;
using syntax::NodePtr;
using syntax::NotNode;
using syntax::NumberNode;
using syntax::PostIncNode;
using syntax::StringNode;
using syntax::VarAccessNode;

Shape Walker::expression(const Node& node) {
    if (node.kind == Kind::BinOp && !node.as<BinOpNode>().negation)
        return binary(node.as<BinOpNode>());
    Level level(depth, stack);
    switch (node.kind) {
    case Kind::BinOp: {
        // `-x` is `0 - x`: the 0 stands nowhere in the text.
        const Shape operand = expression(*node.as<BinOpNode>().right);
        return arithmetic(node, {Ty::Int, Tx::Exact, "0", {}}, operand);
    }
    case Kind::Not:
        expression(*node.as<NotNode>().operand);
        return boolShape();
    case Kind::Number: {
        const auto& number = node.as<NumberNode>();
        return {number.isFloat ? Ty::Float : Ty::Int, Tx::Exact, number.value, {}};
    }
    case Kind::String:
        return {Ty::String, Tx::Exact, node.as<StringNode>().value, {}};
    case Kind::Bool:
        return boolShape();
    case Kind::FuncCall: {
        const auto& c = node.as<FuncCallNode>();
        return call(c.name, arguments(c.args), node.offset);
    }
    case Kind::PostInc:
        increment(node.as<PostIncNode>());
        return intShape();
    case Kind::VarAccess:
        return read(node.as<VarAccessNode>().name, node.offset);
    case Kind::ArrayGet: {
        const auto& get = node.as<ArrayGetNode>();
        array(get.name, node.offset);
        index(expression(*get.index), *get.index, node, get.name);
        return {};
    }
    case Kind::Input:
        for (Loop& loop : loops)
            (argumentDepth > 0 ? loop.handsOn : loop.reads) = true;
        return {Ty::String, Tx::Unknown, {}, {}, true, "input()"};
    default:
        throw Abort{};
    }
}

// The operators of one level and of the levels below it nest to the left in the tree
// (`a + b + c` is `(a + b) + c`): the chain is walked in a loop, leftmost operand first, so a long
// one takes no stack.
Shape Walker::binary(const BinOpNode& top) {
    if (stack.exhausted()) throw Abort{};
    // The walks of the right operands stack their own chains above this one and take them off.
    const size_t base = chains.size();
    chains.push_back(&top);
    for (const Node* left = top.left.get();
         left->kind == Kind::BinOp && !left->as<BinOpNode>().negation;
         left = left->as<BinOpNode>().left.get())
        chains.push_back(&left->as<BinOpNode>());
    Shape left = expression(*chains.back()->left);
    for (size_t i = chains.size(); i-- > base;) {
        const BinOpNode& node = *chains[i];
        const Shape right = expression(*node.right);
        if (node.op == Op::And || node.op == Op::Or) {
            left = boolShape();
        } else if (isComparison(node.op)) {
            compare(node, left, right);
            left = boolShape();
        } else {
            left = arithmetic(node, left, right);
        }
    }
    chains.resize(base);
    return left;
}

size_t Walker::arguments(const NodeList& args) {
    ++argumentDepth;
    for (const NodePtr& a : args)
        expression(*a);
    --argumentDepth;
    return args.size();
}

// The operator's token lies just before the right operand's first token and the parentheses that
// open it; a negation's and an increment's are found from where their node starts.
uint64_t Walker::operatorAt(const Node& node) const {
    if (node.kind == Kind::PostInc) return offsetOf(tokenOf(node, 1));
    const auto& op = node.as<BinOpNode>();
    if (op.negation) return node.offset;
    size_t at = reader->at(op.right->offset);
    if (!reader->token(at)) throw Abort{};
    const Token* t = nullptr;
    do {
        if (at == 0) throw Abort{};
        t = reader->token(--at);
    } while (t->type == TokenType::LParen);
    return offsetOf(*t);
}

} // namespace zivorev::check
