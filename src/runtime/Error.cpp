#include "Error.h"

#include <new>

namespace zivorev {

std::string errorMessage(const std::exception& e) {
    if (auto* own = dynamic_cast<const RuntimeError*>(&e)) return own->message();
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "Runtime Error: Out of memory";
    return e.what();
}

void rethrowAt(const std::exception& e, int32_t line, uint32_t file) {
    throw ScriptError{errorMessage(e), line, file};
}

} // namespace zivorev
