#include "ControlNodes.h"

#include "Error.h"
#include "Sandbox.h"
#include "Stack.h"

#include <algorithm>

namespace zivorev {

ErrorSite errorSite;
const Node* currentStatement = nullptr;

namespace {

uint32_t depthOf(const NodePtr& n) {
    return n ? n->depth : 0;
}

BlockNode* asBlock(const NodePtr& n) {
    return dynamic_cast<BlockNode*>(n.get());
}

// Bodies are blocks, run without another virtual call.
inline void runBody(BlockNode* block, Node& body, Context& ctx) {
    if (block)
        block->run(ctx);
    else
        body.exec(ctx);
}

} // namespace

void BlockNode::append(NodePtr statement) {
    depth = std::max(depth, statement->depth + 1);
    statements.push_back(std::move(statement));
}

void BlockNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "BlockNode\n";
    for (const auto& s : statements)
        s->dump(out, indent + 1);
}

IfNode::IfNode(NodePtr c, NodePtr t, NodePtr e)
    : condition(std::move(c)), thenBranch(std::move(t)), elseBranch(std::move(e)),
      thenBlock(asBlock(thenBranch)) {
    depth = 1 + std::max({depthOf(condition), depthOf(thenBranch), depthOf(elseBranch)});
}

void IfNode::exec(Context& ctx) {
    checkStack(); // an else-if chain nests one IfNode per clause
    if (condition->test(ctx))
        runBody(thenBlock, *thenBranch, ctx);
    else if (elseBranch) {
        if (elseBranch->line) currentStatement = elseBranch.get(); // an else-if clause
        elseBranch->exec(ctx);
    }
}

void IfNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "IfNode\n";
    condition->dump(out, indent + 1);
    thenBranch->dump(out, indent + 1);
    if (elseBranch) elseBranch->dump(out, indent + 1);
}

WhileNode::WhileNode(NodePtr c, NodePtr b)
    : condition(std::move(c)), body(std::move(b)), bodyBlock(asBlock(body)) {
    depth = 1 + std::max(condition->depth, body->depth);
}

void WhileNode::exec(Context& ctx) {
    while (condition->test(ctx)) {
        countStep();
        runBody(bodyBlock, *body, ctx);
        if (ctx.returning) break;
    }
}

void WhileNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "WhileNode\n";
    condition->dump(out, indent + 1);
    body->dump(out, indent + 1);
}

ForNode::ForNode(NodePtr i, NodePtr c, NodePtr u, NodePtr b)
    : init(std::move(i)), condition(std::move(c)), update(std::move(u)), body(std::move(b)),
      bodyBlock(asBlock(body)) {
    depth = 1 + std::max({depthOf(init), depthOf(condition), depthOf(update), depthOf(body)});
}

void ForNode::exec(Context& ctx) {
    if (init) {
        init->exec(ctx);
        if (ctx.returning) return;
    }
    while (condition->test(ctx)) {
        countStep();
        runBody(bodyBlock, *body, ctx);
        if (ctx.returning) break;
        if (update) update->exec(ctx);
    }
}

void ForNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "ForNode\n";
    if (init) init->dump(out, indent + 1);
    condition->dump(out, indent + 1);
    if (update) update->dump(out, indent + 1);
    body->dump(out, indent + 1);
}

void UsingNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "UsingNode " << moduleName << '\n';
}

} // namespace zivorev
