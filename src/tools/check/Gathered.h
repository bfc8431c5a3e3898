#pragma once
// What one file declares and defines, gathered once, while the file is first parsed: each
// program that reaches the file in its first walk takes it from here instead of parsing the file
// again.
#include "Program.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace zivorev::check {

struct Gathered {
    // Its definedAt stays empty: where the definitions stand is in `steps`, in their order.
    ProgramFacts facts;
    // The includes and the function definitions, in the order the file runs them, each with the
    // offset it stands at.
    struct Step {
        bool include; // else a definition
        std::string_view name;
        uint64_t at;
    };
    std::vector<Step> steps;
    bool complete = true; // false when the walk gave up partway: nothing after that is known
};

} // namespace zivorev::check
