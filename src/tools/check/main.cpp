// zivorev-check: reports what would go wrong in Vok scripts, without running them.
//
//   zivorev-check [--format=text|json] FILE...
//   zivorev-check --code FILE      lists the register code the interpreter would run
//
// Exit status: 0 when nothing was found, 1 when any error was found, 2 for warnings only, 64 for a
// wrong command line.
#include "Checker.h"
#include "Driver.h"
#include "Listing.h"
#include "Report.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int usageStatus = 64;

const char* const usage = "Usage: zivorev-check [--format=text|json] FILE...\n"
                          "       zivorev-check --code FILE\n";

} // namespace

int main(int argc, char** argv) {
    bool json = false;
    bool options = true;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "-h" || arg == "--help")) {
            std::cout << usage;
            return 0;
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

    std::vector<zivorev::check::Finding> findings;
    // Parsing recurses once per nesting level, as deep as the interpreter allows.
    zivorev::runOnLargeStack([&] { findings = zivorev::check::checkFiles(files); });

    if (json)
        zivorev::check::writeJson(std::cout, findings);
    else
        zivorev::check::writeText(std::cout, findings);
    std::cout.flush();
    if (!std::cout) return 1;

    bool errors = false;
    for (const auto& f : findings)
        errors = errors || f.severity == zivorev::check::Severity::Error;
    return errors ? 1 : findings.empty() ? 0 : 2;
}
