// libFuzzer target: runs arbitrary bytes as a script, the way `zivorev input.vok` would, inside
// the sandbox of FuzzSandbox.h.
#include "FuzzSandbox.h"

#include "Driver.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zivorev::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zivorev::fuzz::runInput(
        data, size, [] { zivorev::runScript(zivorev::fuzz::inputName, zivorev::fuzz::sandbox()); });
    return 0;
}
