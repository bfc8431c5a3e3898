#pragma once
// The scopes of a running script. There are two kinds: the global scope, and one scope per
// running user-function call, whose parent is the caller's scope. Since a call scope exists only
// while its call runs and only the innermost one is ever evaluated in, the call scopes form a
// stack, and every name's nearest binding is kept in place in its Binding: a call that declares a
// name saves the binding it hides and restores it when it returns, its parameters' in its own
// frame, its body's declarations' on a stack of saved bindings. The parser resolves each name to
// its Binding once, so no lookup ever searches.
#include "Binding.h"

#include <cstddef>
#include <cstdlib>
#include <deque>
#include <memory>
#include <new>
#include <vector>

namespace zivorev {

class Interpreter;

class Context {
public:
    // A fresh global scope of `interpreter`, whose names it binds.
    explicit Context(Interpreter& interpreter) : owner(interpreter) {}
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // The binding of `name`; the reference stays valid as long as the scope lives.
    Binding& binding(Symbol name) {
        while (bindings.size() <= name)
            bindings.emplace_back(Symbol(bindings.size()));
        return bindings[name];
    }
    // Every name seen so far, by symbol.
    const std::deque<Binding>& allBindings() const { return bindings; }

    // The nearest variable; throws "Runtime Error: Variable '<name>' not found!".
    static const Value& readVar(const Binding& b) {
        if (b.var.isAbsent()) [[unlikely]]
            missingVar(b.name);
        return b.var;
    }
    [[noreturn]] static void missingVar(Symbol name);
    // Replaces the nearest variable's text, keeping its type name; throws "Error: Variable ... not
    // defined!".
    static void setVar(Binding& b, Value&& v) {
        if (b.var.isAbsent()) [[unlikely]]
            undefinedVar(b.name);
        b.var.assignText(std::move(v));
    }
    // Defines or replaces the variable in the innermost scope, with the type name `type` and v's
    // text.
    void defineVar(Binding& b, Type type, Value&& v) {
        v.setType(type);
        if (b.varDepth != depth) hideVar(b);
        b.var = std::move(v);
    }
    // Defines or replaces the variable in the global scope, however deep the calls running, where
    // only the stack of saved bindings hides it (the machine's calls also hide names in their
    // frames: see Vm::declareGlobal).
    void defineGlobalVar(Binding& b, Type type, Value&& v);

    // The nearest array; throws "Runtime Error: Array '<name>' not found!".
    static Array& getArray(const Binding& b) {
        if (!b.array) [[unlikely]]
            missingArray(b.name);
        return *b.array;
    }
    // Replaces or creates the array in the innermost scope as `size` elements {"int", "0"}.
    void defineArray(Binding& b, size_t size);

    std::shared_ptr<Function> getFunc(Symbol name) const {
        return name < bindings.size() ? bindings[name].function : nullptr;
    }

    // By name, for tools and tests.
    Value getVar(Symbol name);

    // The interpreter whose global scope this is.
    Interpreter& interpreter() const { return owner; }

    // How many user-function calls are running.
    uint32_t depth = 0;

    // A variable binding a declaration in a call has hidden, to be put back when the call ends.
    struct SavedVar {
        Binding* binding;
        Value var;
        uint32_t depth; // the hidden binding's varDepth
        uint32_t by;    // the depth of the call that hid it
    };
    // Where the saved bindings stand: a call takes the marks when it begins, and puts back what
    // was saved after them when it ends.
    struct Marks {
        size_t vars, arrays;
    };
    Marks marks() const { return {saved.size(), arrayCount}; }
    // The binding of `b` that a declaration by the call at depth `by` saved here, if one did.
    SavedVar* savedBy(const Binding& b, uint32_t by);
    void restore(Marks m) noexcept { restore(m.vars, m.arrays); }

private:
    friend class CallScope;
    // The saved variable bindings of all running calls, innermost last. Calls push and pop here
    // all the time, so it is a bare array that grows by doubling.
    class SavedVars {
    public:
        SavedVars() = default;
        SavedVars(const SavedVars&) = delete;
        SavedVars& operator=(const SavedVars&) = delete;
        ~SavedVars() {
            while (top != base)
                pop();
            std::free(base);
        }
        size_t size() const { return size_t(top - base); }
        SavedVar* begin() { return base; }
        SavedVar* end() { return top; }
        void push(Binding* b, Value&& v, uint32_t d, uint32_t by) {
            if (top == limit) [[unlikely]]
                grow();
            new (top) SavedVar{b, std::move(v), d, by};
            ++top;
        }
        // Puts back the bindings above `mark`, innermost first.
        void restoreTo(size_t mark) noexcept {
            SavedVar* const stop = base + mark;
            while (top != stop) {
                --top;
                top->binding->var = std::move(top->var);
                top->binding->varDepth = top->depth;
                top->~SavedVar();
            }
        }

    private:
        void pop() noexcept {
            --top;
            top->~SavedVar();
        }
        void grow();
        SavedVar* base = nullptr;
        SavedVar* top = nullptr;
        SavedVar* limit = nullptr;
    };
    // An array a call declared, with the binding it hides.
    struct SavedArray {
        Binding* binding;
        Array* array;
        uint32_t depth;
        std::unique_ptr<Array> local;
    };

    void hideVar(Binding& b) {
        saved.push(&b, std::move(b.var), b.varDepth, depth);
        b.varDepth = depth;
    }
    // Puts back every binding saved since the marks, innermost first.
    void restore(size_t varMark, size_t arrayMark) noexcept {
        saved.restoreTo(varMark);
        if (arrayCount != arrayMark) [[unlikely]]
            restoreArrays(arrayMark);
    }
    void restoreArrays(size_t arrayMark) noexcept;
    [[noreturn]] static void undefinedVar(Symbol name);
    [[noreturn]] static void missingArray(Symbol name);

    std::deque<Binding> bindings; // indexed by symbol; a deque keeps references stable
    SavedVars saved;
    std::vector<SavedArray> savedArrays;
    size_t arrayCount = 0; // savedArrays.size(), kept at hand for every call
    Interpreter& owner;
};

// One running user-function call: declarations made while it lives belong to it, and what they
// hid comes back when it ends, normally or by an error.
class CallScope {
public:
    explicit CallScope(Context& ctx)
        : ctx(ctx), varMark(ctx.saved.size()), arrayMark(ctx.arrayCount) {
        ++ctx.depth;
    }
    ~CallScope() {
        ctx.restore(varMark, arrayMark);
        --ctx.depth;
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    Context& ctx;
    size_t varMark, arrayMark;
};

} // namespace zivorev
