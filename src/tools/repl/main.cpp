// zivorev-repl: an interactive prompt for Vok over one global scope.
//
//   zivorev-repl
//
// With a terminal it prompts (and edits lines, where built with libedit); otherwise it reads
// statements from standard input without prompting.
#include "Driver.h"
#include "LineReader.h"
#include "Session.h"
#include "runtime/Error.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs("Usage: zivorev-repl\n", stdout);
            return 0;
        }
        std::fprintf(stderr, "zivorev-repl: unexpected argument %s\nUsage: zivorev-repl\n",
                     arg.c_str());
        return 64;
    }
    // A closed output pipe shows up as a failed write, which ends the session quietly.
    std::signal(SIGPIPE, SIG_IGN);
    const bool terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    auto reader = zivorev::repl::makeLineReader(terminal);
    int status = 0;
    zivorev::runOnLargeStack([&] {
        zivorev::repl::Session session(*reader, terminal);
        try {
            session.run();
        } catch (const zivorev::OutputClosed& e) {
            if (e.error != EPIPE)
                std::fprintf(stderr, "Error: cannot write output: %s\n", std::strerror(e.error));
            status = 1;
        } catch (const std::bad_alloc&) {
            // Input without end, or no memory left: the rest of the input cannot be made sense of.
            std::fputs("Runtime Error: Out of memory\n", stderr);
            status = 1;
        }
    });
    return status;
}
