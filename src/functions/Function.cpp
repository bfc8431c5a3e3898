#include "Function.h"

#include "runtime/Error.h"
#include "runtime/Sandbox.h"
#include "runtime/Stack.h"
#include "runtime/VarNodes.h"

#include <algorithm>
#include <new>
#include <typeinfo>
#include <utility>

namespace zivorev {

namespace {

bool namesDistinct(const std::vector<FuncParam>& params) {
    if (params.size() <= 8) {
        for (size_t i = 0; i < params.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (params[i].binding == params[j].binding) return false;
        return true;
    }
    std::vector<const Binding*> names;
    names.reserve(params.size());
    for (const FuncParam& p : params)
        names.push_back(p.binding);
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) == names.end();
}

// Whether running `body` can declare a variable or an array in the running call. Only statements
// declare, and statements stand only in blocks and in the parts of if, while and for; a call
// inside declares in its own scope. Anything not known to be harmless counts as a declaration.
// The tree may be as deep as the parser allows, so it is walked without recursion. Nodes are told
// apart by their exact type, which is cheap; definitions are registered on every inclusion.
bool mayDeclare(const BlockNode& body) {
    std::vector<const Node*> pending;
    const auto declares = [&pending](const Node* n) {
        if (!n) return false;
        const std::type_info& t = typeid(*n);
        if (t == typeid(ReturnNode) || t == typeid(VarAssignNode) || t == typeid(PostIncNode) ||
            t == typeid(ArraySetNode) || t == typeid(UsingNode))
            return false;
        if (t == typeid(BlockNode)) {
            for (const NodePtr& s : static_cast<const BlockNode*>(n)->statements)
                pending.push_back(s.get());
        } else if (t == typeid(IfNode)) {
            auto* branch = static_cast<const IfNode*>(n);
            pending.push_back(branch->thenBlock.get());
            pending.push_back(branch->elseBranch.get());
        } else if (t == typeid(WhileNode)) {
            pending.push_back(static_cast<const WhileNode*>(n)->body.get());
        } else if (t == typeid(ForNode)) {
            auto* loop = static_cast<const ForNode*>(n);
            pending.push_back(loop->init.get());
            pending.push_back(loop->update.get());
            pending.push_back(loop->body.get());
        } else {
            return !dynamic_cast<const FuncCallNode*>(n) && !dynamic_cast<const BinOpNode*>(n);
        }
        return false;
    };
    for (const NodePtr& s : body.statements)
        if (declares(s.get())) return true;
    while (!pending.empty()) {
        const Node* n = pending.back();
        pending.pop_back();
        if (declares(n)) return true;
    }
    return false;
}

// The body's statements as the call runs them. Nothing after a return among them can run; the
// empty blocks that definitions and includes leave behind do nothing.
std::vector<BodyStep> stepsOf(const BlockNode& body) {
    std::vector<BodyStep> steps;
    for (const NodePtr& statement : body.statements) {
        Node* s = statement.get();
        if (auto* ret = dynamic_cast<const ReturnNode*>(s)) {
            steps.push_back({BodyStep::Kind::Return, s, nullptr, ret, {}});
            break;
        }
        if (auto* block = dynamic_cast<const BlockNode*>(s); block && block->statements.empty())
            continue;
        if (auto* branch = dynamic_cast<IfNode*>(s);
            branch && !branch->elseBranch && branch->thenBlock->statements.size() == 1) {
            if (auto* ret =
                    dynamic_cast<const ReturnNode*>(branch->thenBlock->statements[0].get())) {
                steps.push_back({BodyStep::Kind::Guard, s, branch->condition.get(), ret,
                                 Condition::of(branch->condition.get())});
                continue;
            }
        }
        steps.push_back({BodyStep::Kind::Run, s, nullptr, nullptr, {}});
    }
    return steps;
}

} // namespace

FuncDefNode::FuncDefNode(std::string rt, Symbol name, std::vector<FuncParam> ps,
                         std::shared_ptr<BlockNode> b)
    : returnType(std::move(rt)), name(name), params(std::move(ps)), body(std::move(b)),
      arity(uint32_t(params.size())), distinctParams(namesDistinct(params)),
      declares(mayDeclare(*body)), frameOnly(distinctParams && !declares), steps(stepsOf(*body)) {
    guarded = steps.size() == 2 && steps[0].kind == BodyStep::Kind::Guard &&
              steps[1].kind == BodyStep::Kind::Return;
    bindings.reserve(params.size());
    for (const FuncParam& p : params) {
        bindings.push_back(p.binding);
        p.binding->parameter = true;
    }
}

void FuncDefNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "FuncDefNode " << returnType << ' ' << symbolName(name) << '(';
    for (size_t i = 0; i < params.size(); ++i)
        out << (i ? ", " : "") << params[i].type << ' ' << params[i].name;
    out << ")\n";
    body->dump(out, indent + 1);
}

ReturnNode::ReturnNode(NodePtr e) : expr(std::move(e)), direct(DirectRead::of(expr.get())) {
    if (expr) depth = 1 + expr->depth;
}

void ReturnNode::exec(Context& ctx) {
    ctx.returned = value(ctx);
    ctx.returning = true;
}

void ReturnNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "ReturnNode\n";
    if (expr) expr->dump(out, indent + 1);
}

FuncCallNode::FuncCallNode(Binding& b, NodeList a, BuiltinFn fn)
    : binding(b), args(std::move(a)), builtin(fn) {
    for (const auto& arg : args)
        depth = std::max(depth, arg->depth + 1);
}

void FuncCallNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "FuncCallNode " << symbolName(binding.name) << (builtin ? " builtin" : "") << '\n';
    for (const auto& a : args)
        a->dump(out, indent + 1);
}

namespace {

class BuiltinCall final : public FuncCallNode {
public:
    BuiltinCall(Binding& b, NodeList a, BuiltinFn fn) : FuncCallNode(b, std::move(a), fn) {}
    Value eval(Context& ctx) override {
        // Built-ins evaluate their arguments, which may nest further calls without end.
        checkStack();
        return builtin(args, ctx);
    }
};

[[noreturn, gnu::noinline]] void badCall(const FuncDefNode* fn, Symbol name) {
    if (!fn) throw RuntimeError("Runtime Error: Function '" + symbolName(name) + "' not found!");
    throw RuntimeError("Args count mismatch for '" + symbolName(name) + "'");
}

// The definition stays alive for the whole call: definitions change only while statements are
// parsed, never while one runs.
const FuncDefNode& calleeOf(const Binding& binding, size_t arity) {
    const FuncDefNode* fn = binding.function.get();
    if (!fn || fn->arity != arity) [[unlikely]]
        badCall(fn, binding.name);
    checkStack();
    countStep();
    return *fn;
}

// Runs the body of `fn` in the call scope just opened and gives its result. A return among the
// body's own statements hands its value over directly; one deeper in goes through the context's
// flag. Each step places its errors where the body's block would: at the statement, or for a
// guard's return at that return.
[[gnu::always_inline]] inline Value runBody(const FuncDefNode& fn, Context& ctx) {
    if (fn.guarded) {
        const BodyStep* s = fn.steps.data();
        try {
            if (!s->test.passes(*s->condition, ctx)) ++s;
        } catch (const std::exception& e) {
            placeError(e, *s->statement);
        }
        try {
            return s->ret->value(ctx);
        } catch (const std::exception& e) {
            placeError(e, *s->ret);
        }
    }
    for (const BodyStep& s : fn.steps) {
        if (s.kind == BodyStep::Kind::Guard) {
            bool holds = false;
            try {
                holds = s.test.passes(*s.condition, ctx);
            } catch (const std::exception& e) {
                placeError(e, *s.statement);
            }
            if (!holds) continue;
        }
        try {
            if (s.kind != BodyStep::Kind::Run) return s.ret->value(ctx);
            s.statement->exec(ctx);
        } catch (const std::exception& e) {
            if (s.kind == BodyStep::Kind::Run) placeError(e, *s.statement);
            placeError(e, *s.ret);
        }
        if (!ctx.returning) continue;
        ctx.returning = false;
        return std::move(ctx.returned);
    }
    return Value::voidValue();
}

// The parameters of a call whose N parameter names are distinct, bound for as long as it lives.
// A call's scope starts empty, so each parameter hides its name's binding: the hidden ones are
// kept in the call's own frame, in the slots that held the arguments, and exchanged back when the
// call ends, normally or by an error. They are bound before the call's scope opens, so that
// what its body declares is put back first.
template <size_t N> class ParamBinding {
public:
    ParamBinding(Context& ctx, const FuncDefNode& fn, Value* slots)
        : ctx(ctx), frame{ctx.paramFrames, slots, fn.bindings.data(), N, ctx.depth + 1} {
        ctx.paramFrames = &frame;
        for (size_t i = 0; i < N; ++i) {
            slots[i].setType(fn.params[i].kind);
            swap(slots[i], frame.bindings[i]->var);
        }
    }
    // The slots are left without values: the caller does not destroy them.
    ~ParamBinding() {
        for (size_t i = N; i-- > 0;) {
            Value& bound = frame.bindings[i]->var;
            bound.~Value();
            new (&bound) Value(std::move(frame.hidden[i]));
        }
        ctx.paramFrames = frame.outer;
    }
    ParamBinding(const ParamBinding&) = delete;
    ParamBinding& operator=(const ParamBinding&) = delete;

private:
    Context& ctx;
    Context::ParamFrame frame;
};

// The depth of a call whose body declares nothing: there is nothing else to put back.
class DepthScope {
public:
    explicit DepthScope(Context& ctx) : ctx(ctx) { ++ctx.depth; }
    ~DepthScope() { --ctx.depth; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;

private:
    Context& ctx;
};

// Binds the evaluated arguments in order and runs the body; with two parameters of one name the
// later replaces the earlier. The arguments are used up: the slots hold no values afterwards,
// normally or after an error.
template <size_t N> Value invoke(Context& ctx, const FuncDefNode& fn, Value* slots) {
    if (fn.frameOnly) [[likely]] {
        ParamBinding<N> bound(ctx, fn, slots);
        DepthScope scope(ctx);
        return runBody(fn, ctx);
    }
    if (fn.distinctParams) {
        ParamBinding<N> bound(ctx, fn, slots);
        CallScope scope(ctx);
        return runBody(fn, ctx);
    }
    Value owned[N];
    for (size_t i = 0; i < N; ++i) {
        owned[i] = std::move(slots[i]);
        slots[i].~Value();
    }
    CallScope scope(ctx);
    for (size_t i = 0; i < N; ++i)
        ctx.defineVar(*fn.params[i].binding, fn.params[i].kind, std::move(owned[i]));
    return runBody(fn, ctx);
}

inline Value invokeAny(Context& ctx, const FuncDefNode& fn, Value* argv, size_t n) {
    CallScope scope(ctx);
    for (size_t i = 0; i < n; ++i)
        ctx.defineVar(*fn.params[i].binding, fn.params[i].kind, std::move(argv[i]));
    return runBody(fn, ctx);
}

// A user-function call with N arguments, held in place. Arguments are evaluated in the caller's
// scope, each before the next, and none is visible to the others.
template <size_t N> class UserCall final : public FuncCallNode {
public:
    UserCall(Binding& b, NodeList a) : FuncCallNode(b, std::move(a), nullptr) {
        for (size_t i = 0; i < N; ++i)
            direct[i] = DirectRead::of(args[i].get());
    }
    Value eval(Context& ctx) override {
        const FuncDefNode& fn = calleeOf(binding, N);
        return evalWith(ctx, fn, std::make_index_sequence<N>());
    }

private:
    template <size_t... I>
    Value evalWith(Context& ctx, const FuncDefNode& fn, std::index_sequence<I...>) {
        if constexpr (N == 0) {
            if (!fn.declares) {
                DepthScope scope(ctx);
                return runBody(fn, ctx);
            }
            CallScope scope(ctx);
            return runBody(fn, ctx);
        } else {
            // Built in order in storage the call's binding empties, so that no slot is destroyed
            // on the way out; an error in an argument destroys those built before it.
            alignas(Value) unsigned char storage[N * sizeof(Value)];
            Value* const slots = std::launder(reinterpret_cast<Value*>(storage));
            size_t built = 0;
            try {
                ((new (slots + I) Value(argument(I, ctx)), ++built), ...);
            } catch (...) {
                while (built > 0)
                    slots[--built].~Value();
                throw;
            }
            return invoke<N>(ctx, fn, slots);
        }
    }
    // A variable or literal is read in place.
    Value argument(size_t i, Context& ctx) {
        if (direct[i].usable()) return direct[i].read();
        return args[i]->eval(ctx);
    }

    DirectRead direct[N > 0 ? N : 1];
};

class UserCallMany final : public FuncCallNode {
public:
    UserCallMany(Binding& b, NodeList a) : FuncCallNode(b, std::move(a), nullptr) {}
    Value eval(Context& ctx) override {
        const FuncDefNode& fn = calleeOf(binding, args.size());
        std::vector<Value> argv(args.size());
        for (size_t i = 0; i < argv.size(); ++i)
            argv[i] = args[i]->eval(ctx);
        return invokeAny(ctx, fn, argv.data(), argv.size());
    }
};

} // namespace

NodePtr FuncCallNode::make(Binding& binding, NodeList args) {
    if (BuiltinFn fn = findBuiltin(symbolName(binding.name), args.size()))
        return makeNode<BuiltinCall>(binding, std::move(args), fn);
    switch (args.size()) {
    case 0:
        return makeNode<UserCall<0>>(binding, std::move(args));
    case 1:
        return makeNode<UserCall<1>>(binding, std::move(args));
    case 2:
        return makeNode<UserCall<2>>(binding, std::move(args));
    case 3:
        return makeNode<UserCall<3>>(binding, std::move(args));
    case 4:
        return makeNode<UserCall<4>>(binding, std::move(args));
    case 5:
        return makeNode<UserCall<5>>(binding, std::move(args));
    case 6:
        return makeNode<UserCall<6>>(binding, std::move(args));
    default:
        return makeNode<UserCallMany>(binding, std::move(args));
    }
}

} // namespace zivorev
