// zivorev-repl: an interactive prompt for Vok over one global scope.
//
//   zivorev-repl [FILE]
//
// With a terminal it prompts (and edits lines, where built with libedit); otherwise it reads
// statements from standard input without prompting. A FILE runs first, as the interpreter runs
// it, and the prompt goes on in the scope it leaves.
#include "Driver.h"
#include "LineReader.h"
#include "Session.h"
#include "runtime/Error.h"
#include "runtime/Interrupt.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* usage = "Usage: zivorev-repl [FILE]\n"
                              "Runs Vok statements as they are typed; FILE runs first.\n"
                              "  --help     show this text\n"
                              "  --version  show the version\n";

void onInterrupt(int) {
    zivorev::interruptRequested = 1;
}

// Ctrl-C asks the running entry to stop instead of ending the process. The handler does not
// restart reads, so that a read that waits for a line returns and the prompt drops that line.
// Standard input is unbuffered, so that a read finds nothing waiting in a buffer that its wait
// for the terminal (which takes a Ctrl-C) did not see.
void takeInterrupts() {
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
}

// Only the thread that runs the session takes SIGINT, so that its reads are the ones it stops.
void blockInterrupts(bool block) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    std::string script;
    bool haveScript = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(usage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (arg == "--version") {
            std::fputs("zivorev-repl " ZIVOREV_VERSION "\n", stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (haveScript || (arg.size() > 1 && arg[0] == '-')) {
            std::fprintf(stderr, "zivorev-repl: unexpected argument %s\n%s", arg.c_str(), usage);
            return 64;
        }
        script = arg;
        haveScript = true;
    }
    // A closed output pipe shows up as a failed write, which ends the session quietly.
    std::signal(SIGPIPE, SIG_IGN);
    const bool terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    if (terminal) {
        takeInterrupts();
        blockInterrupts(true);
    }
    int status = 0;
    zivorev::runOnLargeStack([&] {
        if (terminal) blockInterrupts(false);
        zivorev::repl::Session session(terminal);
        auto reader = zivorev::repl::makeLineReader(terminal, [&] { return session.words(); });
        try {
            // A script that cannot be read ends the start, as it ends the interpreter's run.
            if (haveScript && !session.runScript(script)) {
                status = 1;
                return;
            }
            session.run(*reader);
            if (!terminal && session.hadErrors()) status = 1;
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
