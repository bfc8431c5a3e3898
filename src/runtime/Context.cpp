#include "Context.h"

#include "Error.h"

namespace zivorev {

void Context::missingVar(Symbol name) {
    throw RuntimeError("Runtime Error: Variable '" + symbolName(name) + "' not found!");
}

void Context::undefinedVar(Symbol name) {
    throw RuntimeError("Error: Variable '" + symbolName(name) + "' not defined!");
}

void Context::missingArray(Symbol name) {
    throw RuntimeError("Runtime Error: Array '" + symbolName(name) + "' not found!");
}

void Context::defineGlobalVar(Binding& b, Type type, Value v) {
    v.setType(type);
    if (b.varDepth == 0) {
        b.var = std::move(v);
        return;
    }
    // Hidden by running calls: the first of them saved the global binding.
    for (SavedVar& s : saved) {
        if (s.binding == &b) {
            s.var = std::move(v);
            return;
        }
    }
}

void Context::defineArray(Binding& b, size_t size) {
    if (depth == 0) {
        if (!b.globalArray) b.globalArray = std::make_unique<Array>();
        b.array = b.globalArray.get();
    } else if (b.arrayDepth != depth) {
        localArrays.push_back(std::make_unique<Array>());
        savedArrays.push_back({&b, b.array, b.arrayDepth});
        b.array = localArrays.back().get();
        b.arrayDepth = depth;
    }
    b.array->reset(size);
}

void Context::restore(size_t varMark, size_t arrayMark, size_t localMark) noexcept {
    while (saved.size() > varMark) {
        SavedVar& s = saved.back();
        s.binding->var = std::move(s.var);
        s.binding->varDepth = s.depth;
        saved.pop_back();
    }
    while (savedArrays.size() > arrayMark) {
        SavedArray& s = savedArrays.back();
        s.binding->array = s.array;
        s.binding->arrayDepth = s.depth;
        savedArrays.pop_back();
    }
    localArrays.resize(localMark);
}

} // namespace zivorev
