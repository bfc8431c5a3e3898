#pragma once
// Names are interned once, at parse time, so that scopes compare and index small integers.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zivorev {

using Symbol = uint32_t;

class SymbolTable {
public:
    static SymbolTable& instance();
    Symbol intern(std::string_view name);
    const std::string& name(Symbol s) const { return names[s]; }

private:
    std::unordered_map<std::string, Symbol> ids;
    std::vector<std::string> names;
};

inline Symbol intern(std::string_view name) {
    return SymbolTable::instance().intern(name);
}
inline const std::string& symbolName(Symbol s) {
    return SymbolTable::instance().name(s);
}

} // namespace zivorev
