// zivorev-fmt: lays Vok scripts out in the one layout of the language guide.
//
//   zivorev-fmt [--indent=N] [-i | --check | --diff] FILE...     ("-" is standard input)
//
// Exit status: 0 when all went well, 1 when --check or --diff found a file that would change, 2
// when a file could not be read, parsed or written, 64 for a wrong command line.
#include "Diff.h"
#include "Driver.h"
#include "FileRead.h"
#include "Format.h"
#include "Report.h"
#include "Source.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int changedStatus = 1;
constexpr int failedStatus = 2;
constexpr int usageStatus = 64;

const char* const usage = "Usage: zivorev-fmt [--indent=N] [-i | --check | --diff] FILE...\n";
const char* const stdinName = "<stdin>";

enum class Mode { Print, InPlace, Check, Diff };

struct Input {
    std::string path; // as given; "-" for standard input
    std::string shown;
    bool standardInput() const { return path == "-"; }
};

bool readStandardInput(std::string& text) {
    text.clear();
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (text.size() + size_t(n) > zivorev::readLimit()) throw std::bad_alloc();
        text.append(buf, size_t(n));
    }
}

void report(const zivorev::check::Finding& finding) {
    zivorev::check::writeText(std::cerr, {finding});
    std::cerr.flush();
}

void writeOut(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

bool writeAll(int fd, std::string_view text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Replaces the file at `path` by `text` in one step: a new file beside it, with its mode (and
// owner, where allowed), renamed over it. Through a symbolic link, the file it names is replaced.
// Empty on success, else why not.
std::string replaceFile(const std::string& path, std::string_view text) {
    char resolved[PATH_MAX];
    const std::string target = realpath(path.c_str(), resolved) ? resolved : path;
    struct stat st;
    if (::stat(target.c_str(), &st) != 0) return std::strerror(errno);
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = dir + (slash == std::string::npos ? "/." : ".") + base + ".fmt-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return std::string("cannot create a file beside it: ") + std::strerror(errno);
    std::string why;
    if (::fchmod(fd, st.st_mode & 07777) != 0) why = std::strerror(errno);
    if (why.empty() && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()))
        (void)!::fchown(fd, st.st_uid, st.st_gid);
    if (why.empty() && !writeAll(fd, text)) why = std::strerror(errno ? errno : EIO);
    if (why.empty() && ::fsync(fd) != 0) why = std::strerror(errno);
    if (::close(fd) != 0 && why.empty()) why = std::strerror(errno);
    if (why.empty() && ::rename(temp.c_str(), target.c_str()) != 0) why = std::strerror(errno);
    if (!why.empty()) ::unlink(temp.c_str());
    return why;
}

// Formats one input as `mode` asks; returns the exit status it calls for.
int formatOne(const Input& input, Mode mode, const zivorev::fmt::Options& options) {
    using zivorev::check::Finding;
    using zivorev::check::Severity;
    namespace code = zivorev::check::code;
    std::string text;
    try {
        const bool read = input.standardInput() ? readStandardInput(text)
                                                : zivorev::readWholeFile(input.path, text);
        if (!read) {
            report({input.shown, 1, Severity::Error, code::unreadable,
                    "Error: Could not open file " + input.shown});
            return failedStatus;
        }
    } catch (const std::bad_alloc&) {
        report({input.shown, 1, Severity::Error, code::unreadable, "Runtime Error: Out of memory"});
        return failedStatus;
    }

    zivorev::fmt::Outcome outcome;
    try {
        outcome = zivorev::fmt::formatText(text, options);
    } catch (const std::bad_alloc&) {
        outcome.status = zivorev::fmt::Outcome::Status::Invalid;
        outcome.message = "Runtime Error: Out of memory";
    }
    if (outcome.status != zivorev::fmt::Outcome::Status::Formatted) {
        if (outcome.status == zivorev::fmt::Outcome::Status::Invalid)
            report(zivorev::check::syntaxFinding(zivorev::check::tidy(input.shown), outcome.message,
                                                 outcome.line, outcome.offset, outcome.width,
                                                 outcome.context, text));
        else
            std::cerr << "zivorev-fmt: " << input.shown << ": " << outcome.message
                      << "; left as it is\n";
        // Written out unchanged, so that a filter through the formatter loses nothing.
        if (mode == Mode::Print) writeOut(text);
        return failedStatus;
    }

    const bool changed = outcome.text != text;
    switch (mode) {
    case Mode::Print:
        writeOut(outcome.text);
        return 0;
    case Mode::Check:
        if (!changed) return 0;
        std::printf("%s\n", input.shown.c_str());
        return changedStatus;
    case Mode::Diff:
        if (!changed) return 0;
        writeOut(zivorev::fmt::unifiedDiff(text, outcome.text, input.shown, input.shown));
        return changedStatus;
    case Mode::InPlace:
        if (!changed) return 0;
        if (std::string why = replaceFile(input.path, outcome.text); !why.empty()) {
            std::cerr << "zivorev-fmt: cannot rewrite " << input.shown << ": " << why << "\n";
            return failedStatus;
        }
        return 0;
    }
    return 0;
}

bool parseWidth(const std::string& text, int& width) {
    if (text.empty() || text.size() > 2) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    width = std::atoi(text.c_str());
    return width >= 1 && width <= zivorev::fmt::maxIndentWidth;
}

} // namespace

int main(int argc, char** argv) {
    Mode mode = Mode::Print;
    int modes = 0;
    zivorev::fmt::Options options;
    bool optionsEnd = false;
    std::vector<Input> inputs;
    int stdinCount = 0;
    auto wrong = [](const std::string& why) {
        std::cerr << "zivorev-fmt: " << why << "\n" << usage;
        return usageStatus;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && (arg == "-h" || arg == "--help")) {
            std::cout << usage;
            return 0;
        } else if (!optionsEnd && (arg == "-i" || arg == "--check" || arg == "--diff")) {
            mode = arg == "-i" ? Mode::InPlace : arg == "--check" ? Mode::Check : Mode::Diff;
            ++modes;
        } else if (!optionsEnd && (arg == "--indent" || arg.rfind("--indent=", 0) == 0)) {
            std::string value;
            if (arg == "--indent") {
                if (i + 1 >= argc) return wrong("--indent needs a width");
                value = argv[++i];
            } else {
                value = arg.substr(9);
            }
            if (!parseWidth(value, options.indentWidth))
                return wrong("the indent width is a number from 1 to " +
                             std::to_string(zivorev::fmt::maxIndentWidth) + ", not '" + value +
                             "'");
        } else if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
            return wrong("unknown option " + arg);
        } else {
            if (arg == "-") ++stdinCount;
            inputs.push_back({arg, arg == "-" ? stdinName : arg});
        }
    }
    if (modes > 1) return wrong("-i, --check and --diff exclude each other");
    if (inputs.empty()) return wrong("no file named");
    if (stdinCount > 1) return wrong("standard input can be read once");
    if (mode == Mode::InPlace && stdinCount > 0)
        return wrong("-i rewrites files; standard input has none");

    // A reader that goes away ends the output with a failed write, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    int status = 0;
    zivorev::runOnLargeStack([&] {
        for (const Input& input : inputs) {
            status = std::max(status, formatOne(input, mode, options));
            std::fflush(stdout);
        }
    });
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (errno != EPIPE) std::cerr << "zivorev-fmt: cannot write the output\n";
        return failedStatus;
    }
    return status;
}
