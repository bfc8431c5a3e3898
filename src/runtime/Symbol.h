#pragma once
// Names are interned once, when code is compiled, so that scopes compare and index small integers.
// Each interpreter has a table of its own (see Interpreter.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zivorev {

using Symbol = uint32_t;

class SymbolTable {
public:
    Symbol intern(std::string_view name);
    const std::string& name(Symbol s) const { return names[s]; }

private:
    std::unordered_map<std::string, Symbol> ids;
    std::vector<std::string> names;
};

} // namespace zivorev
