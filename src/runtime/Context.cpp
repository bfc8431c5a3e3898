#include "Context.h"

#include "Error.h"

namespace zivorev {

Context::Context() : root(this), frames(&ownFrames) {}

Context& Context::operator=(const Context& other) {
    if (this == &other) return *this;
    parent = other.parent;
    globals = other.globals;
    globalArrays.clear();
    globalArrays.resize(other.globalArrays.size());
    for (size_t i = 0; i < other.globalArrays.size(); ++i)
        if (other.globalArrays[i])
            globalArrays[i] = std::make_unique<Array>(*other.globalArrays[i]);
    functions = other.functions;
    return *this;
}

void Context::missingVar(Symbol name) {
    throw RuntimeError("Runtime Error: Variable '" + symbolName(name) + "' not found!");
}

Value* Context::findLocal(Symbol name) {
    auto& vars = frames->vars;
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
        if (name >= globals.size()) globals.resize(size_t(name) + 1, Value::absent());
        globals[name] = std::move(v);
        return;
    }
    auto& vars = frames->vars;
    for (size_t i = varBase; i < vars.size(); ++i) {
        if (vars[i].first == name) {
            vars[i].second = std::move(v);
            return;
        }
    }
    vars.emplace_back(name, std::move(v));
}

Array& Context::findLocalArray(Symbol name) {
    auto& arrays = frames->arrays;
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
        if (name >= globalArrays.size()) globalArrays.resize(size_t(name) + 1);
        if (!globalArrays[name]) globalArrays[name] = std::make_unique<Array>();
        target = globalArrays[name].get();
    } else {
        auto& arrays = frames->arrays;
        for (size_t i = arrayBase; i < arrays.size() && !target; ++i)
            if (arrays[i].first == name) target = &arrays[i].second;
        if (!target) target = &arrays.emplace_back(name, Array()).second;
    }
    // Release the old elements before building the new ones, so only one array is alive.
    Array().swap(*target);
    target->assign(size, Value::ofInt(Type::Int, 0));
}

void Context::defineFunc(Symbol name, std::shared_ptr<FuncDefNode> fn) {
    auto& fs = root->functions;
    if (name >= fs.size()) fs.resize(size_t(name) + 1);
    fs[name] = std::move(fn);
}

std::shared_ptr<FuncDefNode> Context::getFunc(Symbol name) const {
    const auto& fs = root->functions;
    return name < fs.size() ? fs[name] : nullptr;
}

FuncDefNode* Context::findFunc(Symbol name) const {
    const auto& fs = root->functions;
    return name < fs.size() ? fs[name].get() : nullptr;
}

} // namespace zivorev
