#include "Context.h"

#include "Error.h"

#include <new>
#include <unistd.h>

namespace zivorev {

Context::Context() : root(this), ownTables(std::make_unique<Tables>()) {
    tables = ownTables.get();
}

Context& Context::operator=(const Context& other) {
    if (this == &other) return *this;
    parent = other.parent;
    Tables& mine = *tables;
    const Tables& theirs = *other.tables;
    mine.globals = theirs.globals;
    mine.arrays.clear();
    mine.arrays.resize(theirs.arrays.size());
    for (size_t i = 0; i < theirs.arrays.size(); ++i)
        if (theirs.arrays[i]) mine.arrays[i] = std::make_unique<Array>(*theirs.arrays[i]);
    mine.functions = theirs.functions;
    return *this;
}

void Context::missingVar(Symbol name) {
    throw RuntimeError("Runtime Error: Variable '" + symbolName(name) + "' not found!");
}

Value* Context::findLocal(Symbol name) {
    auto& vars = tables->frames.vars;
    for (size_t i = vars.size(); i-- > 0;)
        if (vars[i].first == name) return &vars[i].second;
    return root->findGlobal(name);
}

void Context::undefinedVar(Symbol name) {
    throw RuntimeError("Error: Variable '" + symbolName(name) + "' not defined!");
}

void Context::defineVar(Symbol name, Type type, Value v) {
    v.setType(type);
    if (root == this) {
        auto& globals = tables->globals;
        if (name >= globals.size()) globals.resize(size_t(name) + 1, Value::absent());
        globals[name] = std::move(v);
        return;
    }
    auto& vars = tables->frames.vars;
    for (size_t i = varBase; i < vars.size(); ++i) {
        if (vars[i].first == name) {
            vars[i].second = std::move(v);
            return;
        }
    }
    vars.emplace_back(name, std::move(v));
}

Array& Context::findLocalArray(Symbol name) {
    auto& arrays = tables->frames.arrays;
    for (size_t i = arrays.size(); i-- > 0;)
        if (arrays[i].first == name) return arrays[i].second;
    return root->getArray(name);
}

void Context::missingArray(Symbol name) {
    throw RuntimeError("Runtime Error: Array '" + symbolName(name) + "' not found!");
}

void Context::defineArray(Symbol name, size_t size) {
    Array* target = nullptr;
    if (root == this) {
        auto& arrays = tables->arrays;
        if (name >= arrays.size()) arrays.resize(size_t(name) + 1);
        if (!arrays[name]) arrays[name] = std::make_unique<Array>();
        target = arrays[name].get();
    } else {
        auto& arrays = tables->frames.arrays;
        for (size_t i = arrayBase; i < arrays.size() && !target; ++i)
            if (arrays[i].first == name) target = &arrays[i].second;
        if (!target) target = &arrays.emplace_back(name, Array()).second;
    }
    // Release the old elements before building the new ones, so only one array is alive.
    Array().swap(*target);
    // An array larger than half the machine's memory would only be killed while it is filled.
    // Zero when the system cannot say, and then no limit applies.
    static const uint64_t memoryBytes = [] {
        const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
        return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
    }();
    if (memoryBytes != 0 && uint64_t(size) * sizeof(Value) > memoryBytes / 2)
        throw std::bad_alloc();
    target->assign(size, Value::ofInt(Type::Int, 0));
}

void Context::defineFunc(Symbol name, std::shared_ptr<FuncDefNode> fn) {
    auto& fs = tables->functions;
    if (name >= fs.size()) fs.resize(size_t(name) + 1);
    fs[name] = std::move(fn);
}

std::shared_ptr<FuncDefNode> Context::getFunc(Symbol name) const {
    const auto& fs = tables->functions;
    return name < fs.size() ? fs[name] : nullptr;
}

FuncDefNode* Context::findFunc(Symbol name) const {
    const auto& fs = tables->functions;
    return name < fs.size() ? fs[name].get() : nullptr;
}

} // namespace zivorev
