#include "Driver.h"

#include "Include.h"
#include "Parser.h"
#include "functions/Builtins.h"
#include "runtime/Error.h"
#include "runtime/Stack.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <pthread.h>
#include <stdexcept>
#include <string>

namespace zivorev {

namespace {

// Deep enough for several hundred thousand nested calls (about 600 bytes each), small enough that
// a runaway recursion fails within a couple of seconds (unwinding dominates). Sanitizers make
// frames several times larger.
#if defined(__SANITIZE_ADDRESS__)
#define ZIVOREV_BIG_FRAMES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZIVOREV_BIG_FRAMES 1
#endif
#endif
#ifdef ZIVOREV_BIG_FRAMES
constexpr size_t stackSize = size_t(4) << 30;
#else
constexpr size_t stackSize = size_t(256) << 20;
#endif

// Room kept below the stack guard. Destroying a syntax tree recurses once per level, unchecked,
// and can happen down there (a syntax error unwinding a deep parse, a function defined again deep
// inside blocks): up to about 370 bytes a level in a debug build (nested blocks or calls), so the
// deepest tree the parser accepts (100,000 levels) needs some 37 MiB.
#ifdef ZIVOREV_BIG_FRAMES
constexpr uintptr_t stackReserve = uintptr_t(256) << 20;
#else
constexpr uintptr_t stackReserve = uintptr_t(64) << 20;
#endif

void* threadEntry(void* arg) {
    const auto& body = *static_cast<const std::function<void()>*>(arg);
    initStackLimit(stackReserve);
    body();
    return nullptr;
}

// The message, then where it happened when that is known. Allocates nothing, so that it can
// report running out of memory.
void reportError(const std::string& message, const ScriptError* where = nullptr) {
    std::fflush(stdout);
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    if (where) {
        std::fprintf(stderr, "  at line %ld", long(where->line));
        if (where->file != 0) std::fprintf(stderr, " of %s", sourceFile(where->file).c_str());
        std::fputc('\n', stderr);
    }
    std::fflush(stderr);
}

const std::string outOfMemory = "Runtime Error: Out of memory";

// The last resort for an allocation that fails where no handler can catch it (in a destructor,
// or before a run starts): the same message and status as anywhere else.
[[noreturn]] void onTerminate() {
    if (std::exception_ptr pending = std::current_exception()) {
        try {
            std::rethrow_exception(pending);
        } catch (const std::bad_alloc&) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s\n", outOfMemory.c_str());
            std::fflush(stderr);
            std::_Exit(1);
        } catch (...) {
        }
    }
    std::abort();
}

} // namespace

int runScript(const std::string& path) {
    try {
        std::string text;
        if (!readWholeFile(path, text)) {
            std::fprintf(stderr, "Error: Could not open file %s\n", path.c_str());
            return 1;
        }
        beginMainScript(path);
        std::vector<Token> tokens;
        {
            Lexer lexer(std::move(text));
            try {
                tokens = lexer.tokenize();
            } catch (const std::exception& e) {
                rethrowAt(e, lexer.currentLine(), 0);
            }
        }
        Parser parser(std::move(tokens));
        parser.currentFile = path;
        parser.run();
    } catch (const OutputClosed& e) {
        // A reader that went away wants no more output, and no message either.
        if (e.error != EPIPE)
            std::fprintf(stderr, "Error: cannot write output: %s\n", std::strerror(e.error));
        return 1;
    } catch (const ScriptError& e) {
        reportError(e.message, &e);
        return 1;
    } catch (const RuntimeError& e) {
        reportError(e.message());
        return 1;
    } catch (const std::bad_alloc&) {
        reportError(outOfMemory);
        return 1;
    } catch (const std::exception& e) {
        reportError(e.what());
        return 1;
    }
    if (std::fflush(stdout) != 0) return 1;
    return 0;
}

void runOnLargeStack(const std::function<void()>& body) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) == 0) {
        // Try smaller stacks where the address space is limited.
        for (size_t size : {stackSize, stackSize / 4, stackSize / 16}) {
            pthread_t thread;
            if (pthread_attr_setstacksize(&attr, size) != 0) continue;
            if (pthread_create(&thread, &attr, threadEntry,
                               const_cast<std::function<void()>*>(&body)) == 0) {
                // Signals sent to the process then reach the interpreter's thread, which holds
                // them back only while http_get starts or reaps curl.
                sigset_t all, previous;
                sigfillset(&all);
                pthread_sigmask(SIG_BLOCK, &all, &previous);
                pthread_join(thread, nullptr);
                pthread_sigmask(SIG_SETMASK, &previous, nullptr);
                pthread_attr_destroy(&attr);
                return;
            }
        }
        pthread_attr_destroy(&attr);
    }
    initStackLimit(stackReserve);
    body();
}

int runMain(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("Usage: zivorev <script.vok>\n", stdout);
        std::fflush(stdout);
        return 1;
    }
    std::set_terminate(onTerminate);
    // A closed output pipe shows up as a failed write, which ends the run quietly.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string path = argv[1];
    int status = 1;
    runOnLargeStack([&] { status = runScript(path); });
    return status;
}

} // namespace zivorev
