#pragma once
// What one name stands for right now: its nearest variable and array, and its function. Scoping is
// dynamic (a call's names are visible to everything it calls), so the nearest binding of a name is
// the one made by the innermost running call that declared it, or else the global one. Each name
// keeps that binding in place, and a call that declares the name saves the binding it hides and
// puts it back when it returns; a lookup is then one load, whatever the depth of calls.
#include "Array.h"
#include "Symbol.h"
#include "Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zivorev {

struct Function;

struct Binding {
    explicit Binding(Symbol name) : name(name) {}

    Value var = Value::absent(); // absent: no variable of this name is visible
    uint32_t varDepth = 0;       // the call depth that declared `var`; 0 is the global scope
    uint32_t arrayDepth = 0;
    Array* array = nullptr; // null: no array of this name is visible
    std::unique_ptr<Array> globalArray;
    std::shared_ptr<Function> function; // functions exist only in the global scope
    Symbol name;
    // Some definition has a parameter of this name: a call may hide `var` without recording it in
    // varDepth.
    bool parameter = false;
};

// The binding whose variable is `var`, for code that holds the variable's address.
inline const Binding* bindingOfVar(const Value* var) {
    static const std::ptrdiff_t offset = [] {
        const Binding probe(0);
        return reinterpret_cast<const char*>(&probe.var) - reinterpret_cast<const char*>(&probe);
    }();
    return reinterpret_cast<const Binding*>(reinterpret_cast<const char*>(var) - offset);
}

} // namespace zivorev
