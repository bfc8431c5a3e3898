#include "Symbol.h"

namespace zivorev {

Symbol SymbolTable::intern(std::string_view name) {
    auto it = ids.find(std::string(name));
    if (it != ids.end()) return it->second;
    const auto id = Symbol(names.size());
    names.emplace_back(name);
    ids.emplace(names.back(), id);
    return id;
}

} // namespace zivorev
