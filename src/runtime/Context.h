#pragma once
// The scopes of a running script. There are two kinds: the global scope, and one scope per
// running user-function call, whose parent is the caller's scope. Since a call scope exists only
// while its call runs and only the innermost one is ever evaluated in, the call scopes form a
// stack, and every name's nearest binding is kept in place in its Binding: a call that declares a
// name saves the binding it hides on a stack of saved bindings and restores it when it returns.
// The parser resolves each name to its Binding once, so no lookup ever searches.
#include "Binding.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

namespace zivorev {

class Context {
public:
    Context() = default; // a fresh global scope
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
    void defineVar(Binding& b, Type type, Value v) {
        v.setType(type);
        if (b.varDepth != depth) hideVar(b);
        b.var = std::move(v);
    }
    // Defines or replaces the variable in the global scope, however deep the calls running.
    void defineGlobalVar(Binding& b, Type type, Value v);

    // The nearest array; throws "Runtime Error: Array '<name>' not found!".
    static Array& getArray(const Binding& b) {
        if (!b.array) [[unlikely]]
            missingArray(b.name);
        return *b.array;
    }
    // Replaces or creates the array in the innermost scope as `size` elements {"int", "0"}.
    void defineArray(Binding& b, size_t size);

    void defineFunc(Symbol name, std::shared_ptr<FuncDefNode> fn) {
        binding(name).function = std::move(fn);
    }
    std::shared_ptr<FuncDefNode> getFunc(Symbol name) const {
        return name < bindings.size() ? bindings[name].function : nullptr;
    }

    // By name, for tools and tests.
    Value getVar(Symbol name) { return readVar(binding(name)); }

    // Set by `return`; blocks and loops stop as soon as they see it, the call takes the value.
    bool returning = false;
    Value returned;

    // How many user-function calls are running.
    uint32_t depth = 0;

private:
    friend class CallScope;
    struct SavedVar {
        Binding* binding;
        Value var;
        uint32_t depth;
    };
    struct SavedArray {
        Binding* binding;
        Array* array;
        uint32_t depth;
    };

    void hideVar(Binding& b) {
        saved.push_back({&b, std::move(b.var), b.varDepth});
        b.varDepth = depth;
    }
    // Puts back every binding saved since the marks, innermost first.
    void restore(size_t varMark, size_t arrayMark, size_t localMark) noexcept;
    [[noreturn]] static void undefinedVar(Symbol name);
    [[noreturn]] static void missingArray(Symbol name);

    std::deque<Binding> bindings; // indexed by symbol; a deque keeps references stable
    std::vector<SavedVar> saved;
    std::vector<SavedArray> savedArrays;
    std::vector<std::unique_ptr<Array>> localArrays; // the arrays of running calls
};

// One running user-function call: declarations made while it lives belong to it, and what they
// hid comes back when it ends, normally or by an error.
class CallScope {
public:
    explicit CallScope(Context& ctx)
        : ctx(ctx), varMark(ctx.saved.size()), arrayMark(ctx.savedArrays.size()),
          localMark(ctx.localArrays.size()) {
        ++ctx.depth;
    }
    ~CallScope() {
        ctx.restore(varMark, arrayMark, localMark);
        --ctx.depth;
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    Context& ctx;
    size_t varMark, arrayMark, localMark;
};

} // namespace zivorev
