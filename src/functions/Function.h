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

// How a call binds its parameters and puts back what they and its body hide.
enum class CallKind : uint8_t {
    Depth,        // no parameters, a body that declares nothing: only the depth changes
    Params,       // distinct parameters, swapped with what they hide; a body that declares nothing
    ParamsScoped, // the same, and the saved bindings of what the body declares
    Scoped, // parameters declared in order (two share a name), or none and a body that declares
};

struct Function {
    std::string returnType;
    Symbol name;
    std::vector<FuncParam> params;
    Chunk body;

    // Fixed when the definition is registered.
    uint32_t arity = 0;
    bool distinctParams = true;     // no two parameters share a name
    bool declares = false;          // the body may declare, at any depth: the call must save marks
    std::vector<Binding*> bindings; // the parameters', in order
    std::vector<Type> kinds;        // and their types, as the operators see them
    CallKind kind = CallKind::Depth;
};

} // namespace zivorev
