// libFuzzer target: formats arbitrary bytes as zivorev-fmt would, and stops at the first input
// for which the formatter breaks its promises: a layout whose tokens differ from the input's (the
// formatter's own check reports it), or one that formatting again changes.
#include "Format.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using zivorev::fmt::Outcome;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The width varies with the input's length, so that every width meets every shape.
    const zivorev::fmt::Options options{int(1 + size % zivorev::fmt::maxIndentWidth)};
    const Outcome once = zivorev::fmt::formatText(text, options);
    if (once.status == Outcome::Status::Internal) {
        std::fprintf(stderr, "zivorev-fmt-fuzz: %s\n", once.message.c_str());
        std::abort();
    }
    if (once.status != Outcome::Status::Formatted) return 0;
    const Outcome twice = zivorev::fmt::formatText(once.text, options);
    if (twice.status != Outcome::Status::Formatted || twice.text != once.text) {
        std::fprintf(stderr, "zivorev-fmt-fuzz: formatting twice differs from once\n");
        std::abort();
    }
    return 0;
}
