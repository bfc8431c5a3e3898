#pragma once
// A user-defined function as the calls run it: its parameters, the bindings they hide, and its
// body compiled once, when the definition is registered.
#include "runtime/Binding.h"
#include "runtime/Value.h"
#include "runtime/compiler/Code.h"

#include <memory>
#include <string>
#include <vector>

namespace zivorev {

struct FuncParam {
    std::string type;
    std::string name;
    Binding* binding; // `name`'s
    Type kind;        // `type`, as the operators see it
};

struct Function {
    std::string returnType;
    Symbol name;
    std::vector<FuncParam> params;
    Chunk body;

    // Fixed when the definition is registered: how a call binds its parameters and puts back
    // what they and the body hide.
    uint32_t arity = 0;
    bool distinctParams = true;     // no two parameters share a name
    bool declares = false;          // the body may declare, at any depth
    std::vector<Binding*> bindings; // the parameters', in order
    std::vector<Type> kinds;        // and their types, as the operators see them
    // Distinct parameters are swapped with the bindings they hide (this many, the arity or 0).
    uint32_t swapped = 0;
    // The call takes marks on the saved bindings: the body declares an array, or two parameters
    // share a name and are declared in order, the later replacing the earlier (then the body's
    // declarations save what they hide there too).
    bool scoped = false;
    // Where the body's declarations (DeclareLocal) keep what they hide: for each name the body
    // declares, a register of the call for the hidden variable and the next for its depth. The
    // return puts back those this call hid: those whose binding has the call's depth.
    struct Hidden {
        Binding* binding;
        uint32_t reg;
    };
    std::vector<Hidden> hidden;
};

} // namespace zivorev
