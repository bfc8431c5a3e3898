#include "Context.h"

#include "Error.h"
#include "Interpreter.h"

namespace zivorev {

void Context::missingVar(Symbol name) {
    throw NameError("Runtime Error: Variable '", name, "' not found!");
}

void Context::undefinedVar(Symbol name) {
    throw NameError("Error: Variable '", name, "' not defined!");
}

void Context::missingArray(Symbol name) {
    throw NameError("Runtime Error: Array '", name, "' not found!");
}

Value Context::getVar(Symbol name) {
    try {
        return readVar(binding(name));
    } catch (const NameError& e) {
        throw RuntimeError(e.named(owner.symbols));
    }
}

void Context::defineGlobalVar(Binding& b, Type type, Value&& v) {
    v.setType(type);
    // A declaration in a running call that hid the name set varDepth; parameters do not.
    if (b.varDepth == 0 && !b.parameter) {
        b.var = std::move(v);
        return;
    }
    // Else the global binding is the one saved by the oldest call that hides the name, if any
    // does: the first saved declaration of it.
    for (SavedVar& s : saved) {
        if (s.binding == &b) {
            s.var = std::move(v);
            return;
        }
    }
    b.var = std::move(v);
}

Context::SavedVar* Context::savedBy(const Binding& b, uint32_t by) {
    for (SavedVar& s : saved)
        if (s.binding == &b && s.by == by) return &s;
    return nullptr;
}

void Context::defineArray(Binding& b, size_t size) {
    if (depth == 0) {
        if (!b.globalArray) b.globalArray = std::make_unique<Array>();
        b.array = b.globalArray.get();
    } else if (b.arrayDepth != depth) {
        auto local = std::make_unique<Array>();
        Array* fresh = local.get();
        savedArrays.push_back({&b, b.array, b.arrayDepth, std::move(local)});
        arrayCount = savedArrays.size();
        b.array = fresh;
        b.arrayDepth = depth;
    }
    b.array->reset(size);
}

void Context::SavedVars::grow() {
    const size_t count = size(), capacity = count ? 2 * count : 256;
    auto* fresh = static_cast<SavedVar*>(std::malloc(capacity * sizeof(SavedVar)));
    if (!fresh) throw std::bad_alloc();
    for (size_t i = 0; i < count; ++i) {
        new (fresh + i) SavedVar{std::move(base[i])};
        base[i].~SavedVar();
    }
    std::free(base);
    base = fresh;
    top = fresh + count;
    limit = fresh + capacity;
}

void Context::restoreArrays(size_t arrayMark) noexcept {
    while (savedArrays.size() > arrayMark) {
        SavedArray& s = savedArrays.back();
        s.binding->array = s.array;
        s.binding->arrayDepth = s.depth;
        savedArrays.pop_back();
    }
    arrayCount = arrayMark;
}

} // namespace zivorev
