#pragma once
// One scope of a running script. There are two kinds: a global scope (no parent) and one scope per
// running user-function call, whose parent is the caller's scope. Lookups go outward through the
// chain. The call scopes of one global scope always form a stack (a call scope only exists while
// its call runs, and only the innermost one is ever evaluated in), so their entries live in one
// shared pair of vectors, innermost last, and scanning those from the end walks the chain outward.
#include "Symbol.h"
#include "Value.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace zivorev {

class FuncDefNode;
using Array = std::vector<Value>;

// The result a `return` hands to the call that runs it.
struct ReturnValue {
    Value value;
};

class Context {
public:
    Context(); // a fresh global scope
    // A call scope whose parent is `caller`.
    explicit Context(Context& caller)
        : parent(&caller), root(caller.root), tables(caller.tables),
          varBase(tables->frames.vars.size()), arrayBase(tables->frames.arrays.size()) {}
    ~Context() {
        if (root != this) {
            auto& frames = tables->frames;
            frames.vars.erase(frames.vars.begin() + std::ptrdiff_t(varBase), frames.vars.end());
            frames.arrays.erase(frames.arrays.begin() + std::ptrdiff_t(arrayBase),
                                frames.arrays.end());
        }
    }
    Context(const Context&) = delete;
    // Whole-scope copy (global scopes only): variables and arrays are duplicated, function
    // definitions are shared.
    Context& operator=(const Context& other);

    Context* parent = nullptr;

    // A copy of the nearest variable `name`; throws "Runtime Error: Variable '<name>' not found!".
    Value getVar(Symbol name) const { return readVar(name); }
    const Value& readVar(Symbol name) const {
        const Value* v = const_cast<Context*>(this)->findVar(name);
        if (!v) [[unlikely]]
            missingVar(name);
        return *v;
    }
    // The nearest variable `name`, or null.
    Value* lookupVar(Symbol name) { return findVar(name); }
    [[noreturn]] static void missingVar(Symbol name);
    // Replaces the nearest variable's text, keeping its type name; throws "Error: Variable ... not
    // defined!".
    void setVar(Symbol name, Value&& v) {
        Value* slot = findVar(name);
        if (!slot) [[unlikely]]
            undefinedVar(name);
        slot->assignText(std::move(v));
    }
    // Defines or replaces `name` in this scope, with the type name `type` and v's text.
    void defineVar(Symbol name, Type type, Value v);

    // Binding a call's arguments without copying them: each evaluated argument is stored in the
    // new call scope at once, under a name no lookup can match, so the arguments after it still
    // see only the caller's names; then all are named together. With two parameters of one name,
    // lookups find the later one, as if it had replaced the earlier.
    void addArgument(Value v) { tables->frames.vars.emplace_back(unnamed, std::move(v)); }
    void nameArgument(size_t index, Symbol name, Type type) {
        auto& entry = tables->frames.vars[varBase + index];
        entry.first = name;
        entry.second.setType(type);
    }

    // The nearest array `name`; throws "Runtime Error: Array '<name>' not found!".
    Array& getArray(Symbol name) {
        if (root != this) return findLocalArray(name);
        auto& arrays = tables->arrays;
        if (name < arrays.size() && arrays[name]) return *arrays[name];
        missingArray(name);
    }
    // Replaces or creates `name` in this scope as `size` elements {"int", "0"}.
    void defineArray(Symbol name, size_t size);

    void defineFunc(Symbol name, std::shared_ptr<FuncDefNode> fn);
    std::shared_ptr<FuncDefNode> getFunc(Symbol name) const;
    // Functions are only ever registered in a global scope (by the parser), so the lookup of a
    // call goes straight there. The pointer stays valid for the whole call: definitions change
    // only while statements are parsed, never while one runs.
    FuncDefNode* findFunc(Symbol name) const;

    Context& global() { return *root; }
    bool isGlobal() const { return root == this; }

    // Set by `return`; blocks and loops stop as soon as they see it, the call takes the value.
    bool returning = false;
    ReturnValue returned;

private:
    static constexpr Symbol unnamed = ~Symbol(0);

    Value* findVar(Symbol name) {
        if (root == this) return findGlobal(name);
        return findLocal(name);
    }
    Value* findLocal(Symbol name);
    Array& findLocalArray(Symbol name);
    [[noreturn]] static void undefinedVar(Symbol name);
    [[noreturn]] static void missingArray(Symbol name);
    Value* findGlobal(Symbol name) {
        auto& globals = tables->globals;
        return name < globals.size() && !globals[name].isAbsent() ? &globals[name] : nullptr;
    }

    // What a global scope owns, kept apart so that a call scope carries none of it.
    struct Tables {
        // Indexed by symbol; Value::absent() where a name has no variable.
        std::vector<Value> globals;
        std::vector<std::unique_ptr<Array>> arrays;
        std::vector<std::shared_ptr<FuncDefNode>> functions;
        // The entries of all running call scopes, innermost last.
        struct {
            std::vector<std::pair<Symbol, Value>> vars;
            std::vector<std::pair<Symbol, Array>> arrays;
        } frames;
    };

    Context* root;
    Tables* tables; // the global scope's
    size_t varBase = 0;
    size_t arrayBase = 0;
    std::unique_ptr<Tables> ownTables; // global scope only
};

} // namespace zivorev
