#include "ControlNodes.h"

#include "Error.h"
#include "ExprNodes.h"
#include "Sandbox.h"
#include "Stack.h"
#include "VarNodes.h"

#include <algorithm>
#include <typeinfo>

namespace zivorev {

namespace {

uint32_t depthOf(const NodePtr& n) {
    return n ? n->depth : 0;
}

} // namespace

void placeError(const std::exception& e, const Node& statement) {
    rethrowAt(e, statement.line, statement.file);
}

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

void BlockNode::releaseChildren(std::vector<Node*>& out) {
    for (auto& s : statements)
        release(s, out);
}

IfNode::IfNode(NodePtr c, Owned<BlockNode> t, NodePtr e)
    : condition(std::move(c)), thenBlock(std::move(t)), elseBranch(std::move(e)),
      test(Condition::of(condition.get())) {
    depth = 1 + std::max({depthOf(condition), thenBlock->depth, depthOf(elseBranch)});
    auto* next = elseBranch && elseBranch->line ? dynamic_cast<IfNode*>(elseBranch.get()) : nullptr;
    if (!next) {
        resetChain();
        return;
    }
    // The chain below is taken over whole, so that a chain of any length runs in one loop; it is
    // kept last clause first, so that taking it over costs the same at any length.
    chain = std::move(next->chain);
    chain.push_back({next->test, next->condition.get(), next->thenBlock.get(), next});
    elseBlock = next->elseBlock;
    elseIf = next->elseIf;
    next->resetChain();
}

void IfNode::resetChain() {
    chain.clear();
    chain.shrink_to_fit();
    elseBlock = nullptr;
    elseIf = nullptr;
    if (elseBranch && !elseBranch->line)
        elseBlock = dynamic_cast<BlockNode*>(elseBranch.get());
    else
        elseIf = elseBranch.get();
}

void IfNode::exec(Context& ctx) {
    if (test.passes(*condition, ctx))
        thenBlock->run(ctx);
    else if (!chain.empty())
        runChain(ctx);
    else if (elseBlock)
        elseBlock->run(ctx);
    else if (elseIf)
        runRest(ctx);
}

void IfNode::runChain(Context& ctx) {
    for (auto c = chain.rbegin(); c != chain.rend(); ++c) {
        bool passes;
        try {
            passes = c->test.passes(*c->condition, ctx);
        } catch (const std::exception& e) {
            placeError(e, *c->at);
        }
        if (passes) {
            c->block->run(ctx);
            return;
        }
    }
    if (elseBlock)
        elseBlock->run(ctx);
    else if (elseIf)
        runRest(ctx);
}

void IfNode::runRest(Context& ctx) {
    // An else-if clause is a statement of its own line.
    try {
        elseIf->exec(ctx);
    } catch (const std::exception& e) {
        placeError(e, *elseIf);
    }
}

void IfNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "IfNode\n";
    condition->dump(out, indent + 1);
    thenBlock->dump(out, indent + 1);
    if (elseBranch) elseBranch->dump(out, indent + 1);
}

Condition Condition::of(const Node* condition) {
    Condition t;
    t.plan = IntPlan::of(condition);
    if (auto* var = dynamic_cast<const VarAccessNode*>(condition)) t.flag = &var->binding;
    auto* test = dynamic_cast<const BinOpNode*>(condition);
    if (!test || (test->op != Op::Less && test->op != Op::Greater)) return t;
    const DirectRead left = DirectRead::of(test->left.get());
    DirectRead right = DirectRead::of(test->right.get());
    uint32_t offset = 0;
    auto* sum = dynamic_cast<const BinOpNode*>(test->right.get());
    if (sum && (sum->op == Op::Add || sum->op == Op::Sub)) {
        auto* k = dynamic_cast<const LiteralNode*>(sum->right.get());
        int32_t n;
        if (k && k->constant().plainInt(n)) {
            right = DirectRead::of(sum->left.get());
            offset = sum->op == Op::Add ? uint32_t(n) : 0u - uint32_t(n);
        }
    }
    if (!left.variable || !right.usable()) return t;
    t.left = left.slot;
    t.right = right.slot;
    t.offset = offset;
    t.less = test->op == Op::Less;
    return t;
}

LoopBody::LoopBody(const BlockNode& block) {
    bool inPlace = false;
    for (const NodePtr& statement : block.statements) {
        Node* n = statement.get();
        const std::type_info& t = typeid(*n);
        const Step::Kind kind = t == typeid(VarAssignNode) ? Step::Assign
                                : t == typeid(PostIncNode) ? Step::Increment
                                                           : Step::Run;
        inPlace = inPlace || kind != Step::Run;
        steps.push_back({n, kind});
    }
    if (!inPlace) steps = {};
}

WhileNode::WhileNode(NodePtr c, Owned<BlockNode> b)
    : condition(std::move(c)), body(std::move(b)), counting(Condition::of(condition.get())),
      steps(*body), kernel(LoopKernel::of(*condition, body->statements, nullptr)) {
    depth = 1 + std::max(condition->depth, body->depth);
}

void WhileNode::exec(Context& ctx) {
    checkStack();
    if (kernel && kernel->run(ctx)) return;
    if (steps.inPlace())
        repeat(steps, ctx);
    else
        repeat(*body, ctx);
}

template <typename Body> void WhileNode::repeat(Body& body, Context& ctx) {
    // Held locally, where the calls in the loop cannot be taken to change them.
    const Condition test = counting;
    Node& cond = *condition;
    while (test.passes(cond, ctx)) {
        countStep();
        body.run(ctx);
        if (ctx.returning) break;
    }
}

void WhileNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "WhileNode\n";
    condition->dump(out, indent + 1);
    body->dump(out, indent + 1);
}

ForNode::ForNode(NodePtr i, NodePtr c, NodePtr u, Owned<BlockNode> b)
    : init(std::move(i)), condition(std::move(c)), update(std::move(u)), body(std::move(b)),
      steps(*body), kernel(LoopKernel::of(*condition, body->statements, update.get())) {
    depth = 1 + std::max({depthOf(init), depthOf(condition), depthOf(update), body->depth});
    counting = Condition::of(condition.get());
    if (auto* inc = dynamic_cast<PostIncNode*>(update.get())) {
        counter = &inc->binding.var;
    } else if (auto* assign = dynamic_cast<VarAssignNode*>(update.get())) {
        auto* sum = dynamic_cast<const BinOpNode*>(assign->expr.get());
        auto* self = sum ? dynamic_cast<const VarAccessNode*>(sum->left.get()) : nullptr;
        const DirectRead by = sum ? DirectRead::of(sum->right.get()) : DirectRead();
        if (sum && sum->op == Op::Add && self && &self->binding == &assign->binding &&
            by.usable()) {
            counter = &assign->binding.var;
            step = by.slot;
        }
    }
}

void ForNode::exec(Context& ctx) {
    checkStack();
    if (init) {
        init->exec(ctx);
        if (ctx.returning) return;
    }
    if (kernel && kernel->run(ctx)) return;
    if (steps.inPlace())
        repeat(steps, ctx);
    else
        repeat(*body, ctx);
}

template <typename Body> void ForNode::repeat(Body& body, Context& ctx) {
    // Held locally, where the calls in the loop cannot be taken to change them.
    const Condition test = counting;
    Node& cond = *condition;
    Node* const next = update.get();
    Value* const count = counter;
    const Value* const by = step;
    while (test.passes(cond, ctx)) {
        countStep();
        body.run(ctx);
        if (ctx.returning) break;
        if (!next) continue;
        int32_t n, k = 1;
        if (count && count->plainInt(n) && (!by || by->plainInt(k)))
            count->setHeldInt(int32_t(uint32_t(n) + uint32_t(k))); // wraps, as `+` does
        else
            next->exec(ctx);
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
