// libFuzzer target: checks arbitrary bytes as a script, the way `zivorev-check input.vok` would,
// inside the sandbox of FuzzSandbox.h, and writes the findings in both of the checker's formats.
#include "FuzzSandbox.h"

#include "tools/check/Checker.h"
#include "tools/check/Report.h"

#include <cstddef>
#include <cstdint>
#include <sstream>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zivorev::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zivorev::fuzz::runInput(data, size, [] {
        const auto findings =
            zivorev::check::checkFiles({zivorev::fuzz::inputName}, zivorev::fuzz::sandbox());
        std::ostringstream out;
        zivorev::check::writeText(out, findings);
        zivorev::check::writeJson(out, findings);
    });
    return 0;
}
