// libFuzzer target: arbitrary bytes as the standard input of a prompt session, the way
// `zivorev-repl < input.vok` would read them, inside the sandbox of FuzzSandbox.h. The session's
// `input()` reads the same stream.
#include "FuzzSandbox.h"

#include "runtime/Error.h"
#include "tools/repl/LineReader.h"
#include "tools/repl/Session.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

void standardInputFrom(const char* path) {
    if (!std::freopen(path, "rb", stdin)) {
        std::perror(path);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zivorev::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zivorev::fuzz::runInput(data, size, [] {
        standardInputFrom(zivorev::fuzz::inputName);
        zivorev::repl::Session session(false, zivorev::fuzz::sandbox());
        const auto reader = zivorev::repl::makeLineReader(false, [&] { return session.words(); });
        // What zivorev-repl's main catches.
        try {
            session.run(*reader);
        } catch (const zivorev::OutputClosed&) {
        } catch (const std::bad_alloc&) {
        }
        standardInputFrom("/dev/null");
    });
    return 0;
}
