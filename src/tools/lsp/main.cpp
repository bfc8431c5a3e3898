// zivorev-lsp: the language server for Vok scripts, speaking the Language Server Protocol over
// standard input and output.
//
//   zivorev-lsp [--stdio]
//
// Exit status: 0 after `shutdown` and `exit`, 1 when the input ends or `exit` comes without
// `shutdown`, 64 for a wrong command line.
#include "Analysis.h"
#include "Driver.h"
#include "Server.h"
#include "Transport.h"

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

constexpr int usageStatus = 64;

const char* const usage = "Usage: zivorev-lsp [--stdio]\n";

// A folder of the server's own for the checker's copies of unsaved documents, removed at the end.
class ScratchDir {
public:
    ScratchDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zivorev-lsp.XXXXXX";
        // Absolute and without "." steps, since findings name the copies by this path.
        if (mkdtemp(pattern.data())) path = zivorev::lsp::canonical(pattern);
    }
    ~ScratchDir() {
        if (path.empty()) return;
        if (DIR* dir = opendir(path.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") unlink((path + "/" + name).c_str());
            }
            closedir(dir);
        }
        rmdir(path.c_str());
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string path;
};

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::cout << usage;
            return 0;
        }
        if (arg == "--version") {
            std::cout << "zivorev-lsp " ZIVOREV_VERSION "\n";
            return 0;
        }
        // The transport clients name when they start a server on its standard streams.
        if (arg == "--stdio") continue;
        std::cerr << "zivorev-lsp: unknown option " << arg << "\n" << usage;
        return usageStatus;
    }
    // A client that goes away ends the server at its next write, not with a signal.
    std::signal(SIGPIPE, SIG_IGN);
    ScratchDir scratch;
    if (scratch.path.empty()) {
        std::cerr << "zivorev-lsp: cannot make a temporary folder\n";
        return 1;
    }
    int status = 1;
    // Parsing recurses once per nesting level, as deep as the interpreter allows.
    zivorev::runOnLargeStack([&] {
        zivorev::lsp::Transport transport(STDIN_FILENO, STDOUT_FILENO);
        zivorev::lsp::Server server(transport, scratch.path);
        status = server.run();
    });
    return status;
}
