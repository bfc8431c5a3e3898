#include "Driver.h"

#include "ErrorReport.h"
#include "Interpreter.h"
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
#include <sys/resource.h>
#include <unistd.h>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace zivorev {

namespace {

// Under a limit on the address space, the stack may take half of what is left, and no more than
// limitedStackSize: the rest stays for the script's data, so that a script runs under a limit
// little above the memory it needs. No limit, or no way to tell what is used: the full stack.
size_t largestStackToTry() {
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return stackSize;
    const uint64_t used = addressSpaceUsed();
    if (used == 0 || used >= limit.rlim_cur) return stackSize;
    const uint64_t half = (limit.rlim_cur - used) / 2;
    return half < limitedStackSize ? size_t(half) : limitedStackSize;
}

void* threadEntry(void* arg) {
    const auto& body = *static_cast<const std::function<void()>*>(arg);
    body();
    return nullptr;
}

// The message, then where it happened when that is known. Allocates nothing, so that it can
// report running out of memory.
void reportError(const std::string& message, const SourceFiles& files,
                 const ScriptError* where = nullptr) {
    std::fflush(stdout);
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    if (where) {
        bool detailed = false;
        try { // the place in the file, the source line and a hint; none when memory is short
            const std::string more = errorDetails(*where, files, colourErrors());
            std::fwrite(more.data(), 1, more.size(), stderr);
            detailed = !more.empty();
        } catch (...) {
        }
        if (!detailed) {
            std::fprintf(stderr, "  at line %ld", long(where->line));
            if (where->file != 0) {
                std::fputs(" of ", stderr);
                // As the report's other lines show them: a byte that does not print as \xNN.
                for (const char ch : files.path(where->file)) {
                    const auto c = static_cast<unsigned char>(ch);
                    if (c < 0x20 || c == 0x7f)
                        std::fprintf(stderr, "\\x%02x", c);
                    else
                        std::fputc(ch, stderr);
                }
            }
            std::fputc('\n', stderr);
        }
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

int runScript(const std::string& path, const Sandbox& sandbox) {
    auto interpreter = std::make_unique<Interpreter>(sandbox);
    // What a run leaves is freed before its error is reported, all but the record of its files.
    SourceFiles files;
    const auto end = [&] {
        files = std::move(interpreter->files);
        interpreter.reset();
    };
    try {
        std::unique_ptr<Lexer> lexer = sandbox.fileAllowed(path) ? Lexer::open(path) : nullptr;
        if (!lexer) {
            std::fprintf(stderr, "Error: Could not open file %s\n", path.c_str());
            return 1;
        }
        interpreter->files.beginMainScript(path);
        // The whole file is checked for lexical errors before anything runs; then its tokens are
        // made while it is parsed, and only those of the statement at hand are kept.
        try {
            lexer->check();
        } catch (const std::bad_alloc&) {
            throw; // a file past the bound on reads, which has no place in it
        } catch (const std::exception& e) {
            rethrowAt(e, lexer->currentLine(), 0);
        }
        interpreter->run(std::move(lexer), path, 0);
    } catch (const OutputClosed& e) {
        end();
        // A reader that went away wants no more output, and no message either.
        if (e.error != EPIPE)
            std::fprintf(stderr, "Error: cannot write output: %s\n", std::strerror(e.error));
        return 1;
    } catch (const ScriptError& e) {
        end();
        reportError(e.message, files, &e);
        return 1;
    } catch (const RuntimeError& e) {
        end();
        reportError(e.message(), files);
        return 1;
    } catch (const std::bad_alloc&) {
        end();
        reportError(outOfMemory, files);
        return 1;
    } catch (const std::exception& e) {
        end();
        reportError(e.what(), files);
        return 1;
    }
    end();
    if (std::fflush(stdout) != 0) return 1;
    return 0;
}

void runOnLargeStack(const std::function<void()>& body) {
#ifdef M_ARENA_MAX
    // The thread allocates from the process's first arena, as the only thread would. An arena of
    // its own is a reservation of 64 MiB, aligned to that; where a limit on the address space has
    // no room for one, the allocator maps a page for every small allocation instead.
    mallopt(M_ARENA_MAX, 1);
#endif
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) == 0) {
        // A thread's stack is mapped whole when the thread is made, so one that can be made is
        // there to use. Smaller ones are tried where the address space is short.
        for (size_t size = largestStackToTry(); size >= smallestStack; size /= 2) {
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
    // Past a limit on the size of files (ulimit -f) a write fails with EFBIG, reported as any
    // other failed write, rather than ending the run by SIGXFSZ without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::string path = argv[1];
    int status = 1;
    runOnLargeStack([&] { status = runScript(path); });
    return status;
}

} // namespace zivorev
