// zivorev-check: reports what would go wrong in Vok scripts, without running them.
//
//   zivorev-check [--format=text|json] FILE...
//   zivorev-check --code FILE      lists the register code the interpreter would run
//   zivorev-check --help | --version
//
// Exit status: 0 when nothing was found, 1 when any error was found, 2 for warnings only, 64 for a
// wrong command line, 74 when the findings could not be written.
#include "Checker.h"
#include "Driver.h"
#include "Listing.h"
#include "Report.h"
#include "functions/Output.h"
#include "runtime/Error.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int usageStatus = 64;
constexpr int outputStatus = 74;

const char* const usage = "Usage: zivorev-check [--format=text|json] FILE...\n"
                          "       zivorev-check --code FILE\n"
                          "       zivorev-check --help | --version\n";

const char* const help =
    "\n"
    "Reports what would go wrong in Vok scripts, without running them.\n"
    "\n"
    "  --format=text  one finding a line (the default)\n"
    "  --format=json  the findings as a JSON array\n"
    "  --code FILE    lists the code the interpreter makes of FILE\n"
    "  --             ends the options\n"
    "  -h, --help     prints this help\n"
    "  --version      prints the version\n"
    "\n"
    "Exit status: 0 nothing found, 1 errors, 2 warnings only, 64 a wrong command\n"
    "line, 74 the findings could not be written.\n";

const char* const outOfMemory = "Runtime Error: Out of memory";

// An allocation that fails where nothing can catch it ends the check as one caught elsewhere would.
[[noreturn]] void onTerminate() {
    if (std::exception_ptr pending = std::current_exception()) {
        try {
            std::rethrow_exception(pending);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "zivorev-check: %s\n", outOfMemory);
            std::_Exit(1);
        } catch (...) {
        }
    }
    std::abort();
}

// Writes the whole report to standard output, waiting while a non-blocking one is full. A reader
// that went away wants no more and gets no message; any other failure is reported.
int writeReport(const std::string& report) {
    if (report.empty()) return 0;
    try {
        // The report ends with a newline, which writeLine adds.
        zivorev::writeLine(std::string_view(report).substr(0, report.size() - 1));
    } catch (const zivorev::OutputClosed& e) {
        if (e.error != EPIPE)
            std::fprintf(stderr, "Error: cannot write output: %s\n", std::strerror(e.error));
        return outputStatus;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::set_terminate(onTerminate);
    // A closed output pipe and a file grown to its size limit show up as failed writes.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    bool json = false;
    bool options = true;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "-h" || arg == "--help")) {
            std::cout << usage << help << std::flush;
            return std::cout ? 0 : outputStatus;
        } else if (options && arg == "--version") {
            std::cout << "zivorev-check " ZIVOREV_VERSION "\n" << std::flush;
            return std::cout ? 0 : outputStatus;
        } else if (options && arg == "--code" && i + 2 == argc) {
            bool listed = false;
            std::string error;
            zivorev::runOnLargeStack(
                [&] { listed = zivorev::check::listCode(argv[i + 1], std::cout, error); });
            std::cout.flush();
            if (!listed) std::cerr << "zivorev-check: " << error << "\n";
            return listed && std::cout ? 0 : 1;
        } else if (options && arg == "--format=json") {
            json = true;
        } else if (options && arg == "--format=text") {
            json = false;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            std::cerr << "zivorev-check: unknown option " << arg << "\n" << usage;
            return usageStatus;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        std::cerr << usage;
        return usageStatus;
    }

    using zivorev::check::Finding;
    std::vector<Finding> findings;
    std::string report;
    auto write = [&] {
        std::ostringstream out;
        if (json)
            zivorev::check::writeJson(out, findings);
        else
            zivorev::check::writeText(out, findings);
        report = std::move(out).str();
    };
    // Parsing recurses once per nesting level, as deep as the interpreter allows.
    zivorev::runOnLargeStack([&] {
        try {
            findings = zivorev::check::checkFiles(files);
            write();
        } catch (const std::bad_alloc&) {
            // Memory ran out where no file was at hand: what was found is lost with it.
            findings.clear();
            findings.shrink_to_fit();
            findings.push_back({files.front(), 1, zivorev::check::Severity::Error,
                                zivorev::check::code::outOfMemory, outOfMemory});
            write();
        }
    });
    if (const int status = writeReport(report)) return status;

    bool errors = false;
    for (const auto& f : findings)
        errors = errors || f.severity == zivorev::check::Severity::Error;
    return errors ? 1 : findings.empty() ? 0 : 2;
}
