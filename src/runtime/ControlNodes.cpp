#include "ControlNodes.h"

#include "Error.h"
#include "ExprNodes.h"
#include "Sandbox.h"
#include "Stack.h"
#include "VarNodes.h"

#include <algorithm>
#include <type_traits>
#include <typeinfo>

namespace zivorev {

namespace {

// An empty child counts as 0, so optional parts can go straight into a `max`.
uint32_t depthOf(const NodePtr& n) {
    return n ? n->depth : 0;
}

} // namespace

void placeError(const std::exception& e, const Node& statement) {
    rethrowAt(e, statement.line, statement.file,
              statement.offset == UINT32_MAX ? noOffset : statement.offset);
}

// Keeps `depth` one above the deepest statement: after statements of depth 2 and 0 it is 3. The
// depth is read before the pointer is moved away. Append everything before handing the block to a
// loop, whose constructor lays the body out once and does not see later additions.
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
    // For `if a`, `else if b`, `else if c`, the innermost node is built first: b's node holds {c},
    // then a's takes that over and appends b, giving {c, b}. The bare pointers stay good because
    // `elseBranch` still owns the clause's node.
    chain.push_back({next->test, next->condition.get(), next->thenBlock.get(), next});
    elseBlock = next->elseBlock;
    elseIf = next->elseIf;
    // The clause's chain has been moved from, so it is put back to a state in which that node
    // still runs correctly by itself, through its own `elseBranch`.
    next->resetChain();
}

// Leaves the node without a chain and sets at most one of `elseBlock` and `elseIf`, which is what
// the callers' `else if` tests rely on.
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

// The chain is tried before `elseBlock`, since with a chain that block is the one after its last
// clause. An error in this first condition is not caught here: the block or step running this
// statement places it.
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

// Walks backwards because the clauses are stored last first.
void IfNode::runChain(Context& ctx) {
    for (auto c = chain.rbegin(); c != chain.rend(); ++c) {
        bool passes;
        // Only the condition is guarded. The clause's block runs outside the `try`, as it places
        // the errors of its own statements.
        try {
            passes = c->test.passes(*c->condition, ctx);
        } catch (const std::exception& e) {
            // Does not return, so `passes` is set whenever it is read below.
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

// Follows `elseBranch`, not `chain`, so each else-if prints as an IfNode nested one level deeper
// than the one before it.
void IfNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "IfNode\n";
    condition->dump(out, indent + 1);
    thenBlock->dump(out, indent + 1);
    if (elseBranch) elseBranch->dump(out, indent + 1);
}

// Collects every shortcut that fits, and `passes` tries them in the order comparison, plan, lone
// variable, node. Leaving a field null is how a shortcut is declined, so an early return here is
// still a complete answer.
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
    // Splits `b + k` or `b - k` into a value to read and a constant. Subtraction is stored as its
    // wrapped negative: for `b - 3` the offset is 4294967293, and adding it to b = 10 wraps round
    // to 7. If k is no plain integer, `right` stays as read from the whole operand.
    if (sum && (sum->op == Op::Add || sum->op == Op::Sub)) {
        auto* k = dynamic_cast<const LiteralNode*>(sum->right.get());
        int32_t n;
        if (k && k->constant().plainInt(n)) {
            right = DirectRead::of(sum->left.get());
            offset = sum->op == Op::Add ? uint32_t(n) : 0u - uint32_t(n);
        }
    }
    // From here `left` and `right` are set together, so code that finds `left` non-null may use
    // `right` without testing it.
    if (!left.variable || !right.usable()) return t;
    t.left = left.slot;
    t.right = right.slot;
    t.offset = offset;
    t.less = test->op == Op::Less;
    int32_t n;
    // A literal cannot change, so its bound is worked out now. For `a > 5`, flip is -1 and bound
    // is -6: a = 7 flips to -8, which is below -6 and passes, while a = 5 flips to -6 and fails.
    // For `a < 5` nothing is flipped.
    if (!right.variable && right.peek().plainInt(n)) {
        t.literal = true;
        t.flip = t.less ? 0 : -1;
        t.bound = int32_t(uint32_t(n) + offset) ^ t.flip; // wraps, as `+` and `-` do
    }
    return t;
}

namespace {

// An `if` nested deeper than this in a loop body runs by its node, which bounds the recursion of
// laying a body out.
constexpr uint32_t maxLaidOutNesting = 32;

} // namespace

// The layout links steps by index because its vector may move while it grows. Pointers are taken
// only once the steps are in their final vector, which must not be resized afterwards.
LoopBody::LoopBody(const BlockNode& block) {
    Layout l;
    Layout::Pending pending;
    layOut(l, pending, block, 0);
    const bool inPlace = std::any_of(l.steps.begin(), l.steps.end(),
                                     [](const Step& s) { return s.kind != Step::Run; });
    // With nothing but `Run` steps the list gains nothing, so `steps` stays empty, `inPlace()` is
    // false and the loops run the block itself.
    if (!inPlace) return;
    // A `Declare` or `Set` also rules this form out, since the straight loop has no in-place case
    // for them.
    straight = std::all_of(l.steps.begin(), l.steps.end(), [](const Step& s) {
        return s.kind == Step::Assign || s.kind == Step::Increment || s.kind == Step::Run;
    });
    steps = std::move(l.steps);
    // What is still pending goes to the end of the body, which the links left at `none` are.
    const auto at = [this](uint32_t i) { return i < steps.size() ? &steps[i] : nullptr; };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].next = at(l.links[i].first);
        steps[i].otherwise = at(l.links[i].second);
    }
}

// Appends a step, which the pending links go to; then its own `next` is pending.
uint32_t LoopBody::Layout::add(Pending& pending, Step::Kind kind, Node* node, const Condition* test,
                               const Node* at) {
    const auto i = uint32_t(steps.size());
    for (auto [from, otherwise] : pending)
        (otherwise ? links[from].second : links[from].first) = i;
    Step step{kind, node, nullptr, nullptr, test ? *test : Condition(), at};
    // Picks the quickest kind the condition allows. `literal` is only ever set along with `left`,
    // so testing `left` first covers both comparison kinds.
    if (kind == Step::Branch && test->left)
        step.kind = test->literal ? Step::BranchConst : Step::BranchVars;
    else if (kind == Step::Branch && test->plan)
        step.kind = Step::BranchPlan;
    steps.push_back(step);
    links.emplace_back(UINT32_MAX, UINT32_MAX);
    // The earlier links are settled, so only this step's `next` remains open. Whoever adds a test
    // must record its `otherwise` link itself, as layOutIf does.
    pending.assign(1, {i, false});
    return i;
}

// Appends the block's statements. `pending` holds the links that go to its first step, and is
// left holding those that go to the step after it.
void LoopBody::layOut(Layout& out, Layout::Pending& pending, const BlockNode& block,
                      uint32_t nesting) {
    for (const NodePtr& statement : block.statements) {
        Node* n = statement.get();
        // Compares the exact type, not a base class: the runners call these classes' `exec` by
        // qualified name, which would bypass an override in a derived class. Such a node becomes a
        // `Run` step.
        const std::type_info& t = typeid(*n);
        // Nesting starts at 0, so 32 levels of `if` are laid out and one at the 33rd becomes a
        // `Run` step. The clauses of one chain share a level.
        if (t == typeid(IfNode) && nesting < maxLaidOutNesting) {
            layOutIf(out, pending, *static_cast<const IfNode*>(n), nesting + 1);
            continue;
        }
        const Step::Kind kind = t == typeid(VarAssignNode)  ? Step::Assign
                                : t == typeid(PostIncNode)  ? Step::Increment
                                : t == typeid(VarDeclNode)  ? Step::Declare
                                : t == typeid(ArraySetNode) ? Step::Set
                                                            : Step::Run;
        out.add(pending, kind, n, nullptr, n);
    }
}

// A test per clause, each followed by its block, then the else block. A failed test goes on to
// the next clause; the end of each block, to the step after the whole chain.
void LoopBody::layOutIf(Layout& out, Layout::Pending& pending, const IfNode& branch,
                        uint32_t nesting) {
    struct Clause {
        const Condition* test;
        Node* condition;
        const BlockNode* block;
        const Node* at;
    };
    // The `if` itself is the first clause; the rest follow in source order, hence the reverse walk
    // over `chain`.
    std::vector<Clause> clauses{
        {&branch.test, branch.condition.get(), branch.thenBlock.get(), &branch}};
    for (auto c = branch.chain.rbegin(); c != branch.chain.rend(); ++c)
        clauses.push_back({&c->test, c->condition, c->block, c->at});
    Layout::Pending exits;
    for (const Clause& c : clauses) {
        // Worked example: `if a {x} else if b {y}` followed by z gives steps 0 test a, 1 x, 2 test
        // b, 3 y, 4 z. Step 0 goes to 1 or 2, step 1 to 4, step 2 to 3 or 4, and step 3 to 4.
        const uint32_t test = out.add(pending, Step::Branch, c.condition, c.test, c.at);
        layOut(out, pending, *c.block, nesting);
        // An empty block adds no step, so what is saved here is then the test's own `next`, and a
        // passing test leaves the chain directly.
        exits.insert(exits.end(), pending.begin(), pending.end());
        pending.assign(1, {test, true});
    }
    if (branch.elseBlock)
        layOut(out, pending, *branch.elseBlock, nesting);
    else if (branch.elseIf)
        out.add(pending, Step::Run, branch.elseIf, nullptr, branch.elseIf);
    // Without an else part, `pending` still holds the last test's failure link, which thus leaves
    // the chain too.
    exits.insert(exits.end(), pending.begin(), pending.end());
    pending = std::move(exits);
}

[[gnu::always_inline]] inline void LoopBody::Straight::run(Context& ctx) const {
    // Declared outside the `try` so that the handler can tell which step failed.
    const Step* s = body.steps.data();
    try {
        for (const Step* const end = s + body.steps.size(); s != end; ++s) {
            if (s->kind == Step::Assign) {
                // The qualified name avoids a virtual call; the cast is right because layOut gave
                // this kind only to nodes of exactly this type.
                static_cast<VarAssignNode*>(s->node)->VarAssignNode::exec(ctx);
            } else if (s->kind == Step::Increment) {
                static_cast<PostIncNode*>(s->node)->PostIncNode::exec(ctx);
            } else {
                s->node->exec(ctx);
                if (ctx.returning) return;
            }
        }
    } catch (const std::exception& e) {
        placeError(e, *s->at);
    }
}

[[gnu::always_inline]] inline void LoopBody::run(Context& ctx) const {
    const Step* s = steps.data();
    try {
        // The first step is read before any test, so the list must not be empty; the loops check
        // `inPlace()` first. A `continue` below jumps to the `while (s)` test, so a null `next`
        // ends the body.
        do {
            // Statements go on to their next step; tests say where to go.
            bool pass;
            int32_t a, b;
            switch (s->kind) {
            case Step::Assign:
                static_cast<VarAssignNode*>(s->node)->VarAssignNode::exec(ctx);
                s = s->next;
                continue;
            case Step::Increment:
                static_cast<PostIncNode*>(s->node)->PostIncNode::exec(ctx);
                s = s->next;
                continue;
            case Step::Declare:
                static_cast<VarDeclNode*>(s->node)->VarDeclNode::exec(ctx);
                s = s->next;
                continue;
            case Step::Set:
                static_cast<ArraySetNode*>(s->node)->ArraySetNode::exec(ctx);
                s = s->next;
                continue;
            case Step::BranchConst:
                // Tries the precomputed bound, and goes back to the full `passes` when the
                // variable does not hold a plain integer at this moment.
                if (s->test.left->plainInt(a)) [[likely]]
                    pass = (a ^ s->test.flip) < s->test.bound;
                else
                    pass = s->test.passes(*s->node, ctx);
                break;
            case Step::BranchVars:
                if (s->test.left->plainInt(a) && s->test.right->plainInt(b)) [[likely]] {
                    b = int32_t(uint32_t(b) + s->test.offset); // wraps, as `+` and `-` do
                    pass = s->test.less ? a < b : a > b;
                } else
                    pass = s->test.passes(*s->node, ctx);
                break;
            case Step::Run:
                s->node->exec(ctx);
                if (ctx.returning) return;
                s = s->next;
                continue;
            case Step::BranchPlan:
                // `run` answers false when the plan cannot give a result, and the condition is
                // then asked in full. A plan that is not a comparison fails the test whatever
                // integer it gives.
                if (s->test.plan->run(a)) [[likely]]
                    pass = s->test.plan->comparison && a != 0; // no integer is "true"
                else
                    pass = s->test.passes(*s->node, ctx);
                break;
            // Reached when there is neither a direct comparison nor a plan, leaving `passes` the
            // lone variable or the node.
            case Step::Branch:
                pass = s->test.passes(*s->node, ctx);
                break;
            default:
                __builtin_unreachable(); // every step has one of the kinds above
            }
            s = pass ? s->next : s->otherwise;
        } while (s);
    } catch (const std::exception& e) {
        placeError(e, *s->at);
    }
}

namespace {

// Calls `repeat` with the body in its quickest form and the shape of the loop's condition, as a
// type.
template <typename Body, typename Repeat>
void chooseForm(Body& body, Condition::Shape shape, Repeat repeat) {
    // The shape travels as a type, so the loop is compiled once per shape and the choice is made
    // once per run of the loop, not in every round.
    const auto withShape = [shape, &repeat](auto& form) {
        using Shape = Condition::Shape;
        if (shape == Shape::Literal)
            repeat(std::integral_constant<Shape, Shape::Literal>(), form);
        else if (shape == Shape::Flag)
            repeat(std::integral_constant<Shape, Shape::Flag>(), form);
        else
            repeat(std::integral_constant<Shape, Shape::Any>(), form);
    };
    // Must be `if constexpr`: a BlockNode has no `isStraight`, so this branch may not be compiled
    // for it.
    if constexpr (std::is_same_v<Body, LoopBody>) {
        if (body.isStraight()) {
            // Lives only in this call and refers to `body`, so `repeat` must finish with it before
            // returning.
            LoopBody::Straight straight{body};
            withShape(straight);
            return;
        }
    }
    withShape(body);
}

} // namespace

// Members are initialised in the order the class declares them, so `condition` and `body` already
// own their nodes when the later ones study them. Neither may be null.
WhileNode::WhileNode(NodePtr c, Owned<BlockNode> b)
    : condition(std::move(c)), body(std::move(b)), counting(Condition::of(condition.get())),
      steps(*body), kernel(LoopKernel::of(*condition, body->statements, nullptr)) {
    depth = 1 + std::max(condition->depth, body->depth);
}

void WhileNode::exec(Context& ctx) {
    checkStack();
    // True means the kernel has done the whole loop. After false, the general form starts at the
    // condition with the values the variables hold then.
    if (kernel && kernel->run(ctx)) return;
    if (steps.inPlace())
        repeat(steps, ctx);
    else
        repeat(*body, ctx);
}

template <typename Body> void WhileNode::repeat(Body& body, Context& ctx) {
    chooseForm(body, counting.shape(), [this, &ctx](auto shape, auto& form) {
        this->repeatWith<decltype(shape)::value>(form, ctx);
    });
}

template <Condition::Shape S, typename Body> void WhileNode::repeatWith(Body& body, Context& ctx) {
    // Held locally, where the calls in the loop cannot be taken to change them.
    const Condition test = counting;
    Node& cond = *condition;
    while (test.passesAs<S>(cond, ctx)) {
        // Counted before the body, so a loop with an empty body counts its rounds as well.
        countStep();
        body.run(ctx);
        // Leaves without testing the condition again, which could have effects of its own after
        // the `return`.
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
    // Recognises updates that can be done in place. For `i++` the step stays null, meaning one.
    if (auto* inc = dynamic_cast<PostIncNode*>(update.get())) {
        counter = &inc->binding.var;
    } else if (auto* assign = dynamic_cast<VarAssignNode*>(update.get())) {
        auto* sum = dynamic_cast<const BinOpNode*>(assign->expr.get());
        auto* self = sum ? dynamic_cast<const VarAccessNode*>(sum->left.get()) : nullptr;
        const DirectRead by = sum ? DirectRead::of(sum->right.get()) : DirectRead();
        // Accepts `i = i + k` only with the same variable assigned and on the left of the sum; `i
        // = k + i` and `i = i - k` run their node.
        if (sum && sum->op == Op::Add && self && &self->binding == &assign->binding &&
            by.usable()) {
            counter = &assign->binding.var;
            step = by.slot;
        }
    }
}

void ForNode::exec(Context& ctx) {
    checkStack();
    // Runs once, ahead of the kernel too, so that every form of the loop starts from the values it
    // sets.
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
    chooseForm(body, counting.shape(), [this, &ctx](auto shape, auto& form) {
        this->repeatWith<decltype(shape)::value>(form, ctx);
    });
}

template <Condition::Shape S, typename Body> void ForNode::repeatWith(Body& body, Context& ctx) {
    // Held locally, where the calls in the loop cannot be taken to change them.
    const Condition test = counting;
    Node& cond = *condition;
    Node* const next = update.get();
    Value* const count = counter;
    const Value* const by = step;
    while (test.passesAs<S>(cond, ctx)) {
        countStep();
        body.run(ctx);
        if (ctx.returning) break;
        if (!next) continue;
        // `k` starts at 1 and stays so when `by` is null. Otherwise it is read afresh each round,
        // since the body may change the step variable.
        int32_t n, k = 1;
        // Both values must be plain integers before anything is written; if either is not, the
        // update's node does the whole job. At 2147483647, adding 1 gives -2147483648.
        if (count && count->plainInt(n) && (!by || by->plainInt(k)))
            count->setHeldInt(int32_t(uint32_t(n) + uint32_t(k))); // wraps, as `+` does
        else
            next->exec(ctx);
    }
}

// An empty `init` or `update` prints no line, so the position of a child does not tell which part
// it is.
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
