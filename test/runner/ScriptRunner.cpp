// vok-test-runner: runs .vok test cases through a zivorev binary and checks what it prints
// against the expectations written as comment directives inside each case.
//
//   vok-test-runner --zivorev <binary> <case.vok | folder> ...
//
// Every case prints "PASS <path>" or "FAIL <path>" followed by the reasons; the last line is
// "N passed, N failed". The exit status is 0 only when every case passed.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs each case as a child process and turns every mismatch into a line of its report. main
// expands the arguments with expandCases and hands the cases one at a time to runCase. There
// parseCase turns the directives into a CasePlan, childEnvironment and runChild use that plan to
// start the binary, and the resulting ChildResult is compared with the plan. A broken case stops
// before any child is started, while the checks after a run collect all their failures instead of
// stopping at the first. main has to ignore SIGPIPE before the first runChild, because runChild
// writes to a pipe whose reader may already be gone.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Applies when a case has no timeout directive; parseCase also stores it after a bad one, so that
// the field counts as set.
constexpr double defaultTimeoutSeconds = 60.0;
// Keeps the deadline arithmetic in range: 24 hours is 86,400,000 ms, which fits the int that poll
// takes.
constexpr double maxTimeoutSeconds = 24.0 * 3600.0;
// A runaway print loop must not eat the machine's memory before the timeout ends it.
constexpr std::size_t captureLimit = std::size_t{64} << 20;
// This and the byte limit below shorten only what showBlock prints; the comparisons in runCase use
// the full captured text.
constexpr std::size_t shownOutputLines = 40;
constexpr std::size_t shownLineBytes = 300;

// Texts whose presence on stderr means a sanitizer caught a fault, even if the output matched.
constexpr std::string_view sanitizerMarkers[] = {"ERROR: AddressSanitizer", "LeakSanitizer",
                                                 "runtime error:"};

// What one case asks for. The optionals keep "not given" apart from "given but empty", which both
// the duplicate check in parseCase and the defaults in runCase depend on.
struct CasePlan {
    // One entry per expect directive, without line ends. When there are none, stdout has to be
    // empty.
    std::vector<std::string> expectLines;
    // Compared with the first line of stderr only. When unset, anything at all on stderr fails the
    // case.
    std::optional<std::string> expectStderr;
    std::optional<std::string> expectWhere; // the second line of stderr: where the error was
    // When unset, runCase expects 1 if expectStderr is set and 0 otherwise.
    std::optional<int> expectExit;
    // Repeated stdin directives add up here, each ending in a newline.
    std::optional<std::string> stdinText;
    std::optional<fs::path> stdinFile;
    // When set, this replaces the whole argument list, including the case path that is passed by
    // default; an empty list runs the binary with no arguments.
    std::optional<std::vector<std::string>> args;
    std::optional<fs::path> cwd;
    // Kept in directive order, so the first folder given is searched first.
    std::vector<fs::path> pathPrepend;
    std::optional<double> timeout;
};

struct ParseResult {
    CasePlan plan;
    std::vector<std::string> problems; // non-empty: the case itself is broken
};

struct ChildResult {
    std::string out;
    std::string err;
    // Set when bytes were dropped at captureLimit, which means the text beside it is only a prefix
    // of what the child wrote.
    bool outOverflow = false;
    bool errOverflow = false;
    // Also set when poll fails, to send runChild down the same kill path; spawnError then holds
    // the real reason, and runCase looks at that first.
    bool timedOut = false;
    // The raw value from waitpid, to be read with the WIF macros and not as an exit status.
    int waitStatus = 0;
    std::string spawnError; // set when the child could not be started at all
};

// Renders bytes readably inside a report: control bytes and bytes >= 128 become escapes.
std::string visible(std::string_view text) {
    std::string shown = "\"";
    // The bytes are taken as unsigned because a negative char would be sign-extended by the %02x
    // below and print as ffffffe9 instead of e9.
    for (unsigned char c : text) {
        switch (c) {
        case '\n':
            shown += "\\n";
            break;
        case '\t':
            shown += "\\t";
            break;
        case '\r':
            shown += "\\r";
            break;
        case '\\':
            shown += "\\\\";
            break;
        case '"':
            shown += "\\\"";
            break;
        default:
            // 0x7f is escaped as well. UTF-8 text comes out byte by byte, so the two bytes of an
            // accented letter show as \xc3\xa9.
            if (c < 0x20 || c >= 0x7f) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                shown += buf;
            } else {
                shown += static_cast<char>(c);
            }
        }
    }
    return shown + "\"";
}

// Cuts text at each newline and reports through lastTerminated whether the final line had one.
// "a\nb" gives {a, b} and false, "a\n\n" gives {a, ""} and true, and empty text gives no lines and
// true.
std::vector<std::string> splitLines(std::string_view text, bool& lastTerminated) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            lastTerminated = false;
            return lines;
        }
        lines.emplace_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    lastTerminated = true;
    return lines;
}

// Binary mode keeps carriage returns, which parseCase looks for. An empty file yields an empty
// string; nullopt means the file could not be opened.
std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<int> parseExitStatus(const std::string& text) {
    // The cap of three digits keeps std::stoi from ever throwing on overflow; "256" gets past it
    // and is turned down by the range check below.
    if (text.empty() || text.size() > 3) return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int value = std::stoi(text);
    if (value > 255) return std::nullopt;
    return value;
}

// Accepts plain decimals such as "2" or "0.5". The character check comes first because strtod by
// itself would also take signs, exponents, hex, "inf" and leading blanks.
std::optional<double> parseTimeout(const std::string& text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(),
                                     [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
        return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // The end check catches what the character check lets through: "1.2.3" stops at the second
    // dot, and "." converts nothing, so end still points at the dot.
    if (*end != '\0' || !std::isfinite(value) || value <= 0 || value > maxTimeoutSeconds)
        return std::nullopt;
    return value;
}

// Recognises "// name: text" on a line of its own (leading blanks allowed). Returns false for
// ordinary comments and code. The single space after the colon is not part of the text.
bool splitDirective(std::string_view line, std::string& name, std::string& text) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string_view::npos || line.substr(i, 2) != "//") return false;
    i = line.find_first_not_of(" \t", i + 2);
    if (i == std::string_view::npos) return false;
    std::size_t nameStart = i;
    // A name is made of lower-case letters and hyphens and must be followed directly by the colon,
    // so "// Note: x" and "// two words: x" stay ordinary comments.
    while (i < line.size() && ((line[i] >= 'a' && line[i] <= 'z') || line[i] == '-'))
        ++i;
    if (i == nameStart || i >= line.size() || line[i] != ':') return false;
    name = std::string(line.substr(nameStart, i - nameStart));
    ++i;
    // Only one blank is dropped, so an expected line that itself starts with blanks can be
    // written: "expect:   x" yields "  x".
    if (i < line.size() && line[i] == ' ') ++i;
    text = std::string(line.substr(i));
    return true;
}

// Collects the plan and every problem in one pass, so that a broken case lists all its mistakes
// together. Relative paths in directives are taken from caseDir, and the plan is meant for use
// only when problems is empty.
ParseResult parseCase(const std::string& source, const fs::path& caseDir) {
    ParseResult result;
    CasePlan& plan = result.plan;
    auto& problems = result.problems;

    // A case saved with CRLF line ends keeps them in its script text, but its directives are
    // read without the carriage return.
    std::size_t firstNl = source.find('\n');
    // The first line decides for the whole file.
    bool crlf = firstNl != std::string::npos && firstNl > 0 && source[firstNl - 1] == '\r';

    bool ignored = false;
    std::vector<std::string> lines = splitLines(source, ignored);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        // In a file with LF line ends a trailing carriage return stays in the directive text and
        // so takes part in the comparison.
        if (crlf && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string name, text;
        if (!splitDirective(line, name, text)) continue;
        std::string where = "line " + std::to_string(n + 1) + ": ";
        // Returns true on the first use of a directive. On a repeat it records a problem, and the
        // callers then keep the first value.
        auto once = [&](bool alreadySet) {
            if (alreadySet) problems.push_back(where + "'" + name + "' given twice");
            return !alreadySet;
        };

        if (name == "expect") {
            plan.expectLines.push_back(text);
        } else if (name == "expect-stderr") {
            if (once(plan.expectStderr.has_value())) plan.expectStderr = text;
        } else if (name == "expect-where") {
            if (once(plan.expectWhere.has_value())) plan.expectWhere = text;
        } else if (name == "expect-exit") {
            if (!once(plan.expectExit.has_value())) continue;
            plan.expectExit = parseExitStatus(text);
            if (!plan.expectExit) {
                problems.push_back(where + "expect-exit needs a status from 0 to 255, not " +
                                   visible(text));
                // A placeholder that keeps the field set, so a second expect-exit is still
                // reported as a repeat and the check for missing expectations below does not add a
                // misleading problem.
                plan.expectExit = -1;
            }
        } else if (name == "stdin") {
            // An empty string has to exist before the first append; later stdin directives extend
            // it.
            if (!plan.stdinText) plan.stdinText.emplace();
            *plan.stdinText += text + "\n";
        } else if (name == "stdin-file") {
            if (!once(plan.stdinFile.has_value())) continue;
            plan.stdinFile = caseDir / text;
            if (text.empty() || !fs::is_regular_file(*plan.stdinFile))
                problems.push_back(where + "stdin-file " + visible(text) + " is not a file");
        } else if (name == "args") {
            if (!once(plan.args.has_value())) continue;
            plan.args.emplace();
            std::istringstream words(text);
            std::string word;
            // Splits at single spaces and skips the empty pieces, so "a  b" gives two words. There
            // is no quoting, hence an argument cannot contain a space.
            while (std::getline(words, word, ' '))
                if (!word.empty()) plan.args->push_back(word);
        } else if (name == "cwd") {
            if (!once(plan.cwd.has_value())) continue;
            plan.cwd = caseDir / text;
            if (text.empty() || !fs::is_directory(*plan.cwd))
                problems.push_back(where + "cwd " + visible(text) + " is not a folder");
        } else if (name == "path-prepend") {
            fs::path dir = caseDir / text;
            if (text.empty() || !fs::is_directory(dir))
                problems.push_back(where + "path-prepend " + visible(text) + " is not a folder");
            plan.pathPrepend.push_back(dir);
        } else if (name == "timeout") {
            if (!once(plan.timeout.has_value())) continue;
            plan.timeout = parseTimeout(text);
            if (!plan.timeout) {
                problems.push_back(where + "timeout needs a positive number of seconds, not " +
                                   visible(text));
                plan.timeout = defaultTimeoutSeconds;
            }
        } else if (name.rfind("expect", 0) == 0) {
            // Guards against a misspelt expectation silently checking nothing.
            problems.push_back(where + "unknown directive '" + name + "'");
        }
    }

    // These checks need the whole file, since directives may come in any order.
    if (plan.stdinText && plan.stdinFile)
        problems.push_back("stdin and stdin-file cannot be combined");
    // An expect-where directive is not enough here, because it also needs expect-stderr.
    if (plan.expectLines.empty() && !plan.expectStderr && !plan.expectExit)
        problems.push_back("no expect, expect-stderr or expect-exit directive");
    if (plan.expectWhere && !plan.expectStderr)
        problems.push_back("expect-where needs an expect-stderr directive");
    return result;
}

std::string signalName(int sig) {
    struct Named {
        int number;
        const char* name;
    };
    static constexpr Named names[] = {
        {SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
        {SIGILL, "SIGILL"},   {SIGKILL, "SIGKILL"}, {SIGTERM, "SIGTERM"}, {SIGPIPE, "SIGPIPE"},
        {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"}, {SIGTRAP, "SIGTRAP"}, {SIGSYS, "SIGSYS"},
        {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"}, {SIGALRM, "SIGALRM"}, {SIGHUP, "SIGHUP"},
        {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"},
    };
    // A search over a table built from the platform's macros, as signal numbers differ between
    // systems. A number not in the table falls through to the generic text.
    for (const Named& n : names)
        if (n.number == sig) return n.name;
    return "signal " + std::to_string(sig);
}

// Reads the current flags and adds one, so the others survive. It serves both descriptor flags
// (F_GETFD) and status flags (F_GETFL).
void setFlag(int fd, int getCmd, int setCmd, int flag) {
    int flags = fcntl(fd, getCmd);
    if (flags != -1) fcntl(fd, setCmd, flags | flag);
}

bool makePipe(int fds[2]) {
    if (pipe(fds) != 0) return false;
    // Close-on-exec stops the started program from inheriting stray pipe ends; a leftover write
    // end there would keep a reader from seeing end of stream.
    setFlag(fds[0], F_GETFD, F_SETFD, FD_CLOEXEC);
    setFlag(fds[1], F_GETFD, F_SETFD, FD_CLOEXEC);
    return true;
}

// Setting the descriptor to -1 makes a second call harmless, which lets closeAll run at any stage,
// and it also marks the stream as finished for the poll loop.
void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Starts the child in its own process group (so a timeout also ends anything it started),
// feeds its stdin and drains stdout and stderr together, so neither side can block the other.
ChildResult runChild(const std::string& exe, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, const fs::path& cwd,
                     const std::optional<std::string>& stdinText,
                     const std::optional<fs::path>& stdinFile, double timeoutSeconds) {
    ChildResult result;

    // The argument and environment arrays and the directory text are built before fork, because
    // allocating memory in the child would not be async-signal-safe. They point into the caller's
    // strings, which outlive the call.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::string cwdText = cwd.string();

    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, inPipe[2] = {-1, -1};
    int execPipe[2] = {-1, -1};
    int inputFd = -1;
    auto closeAll = [&] {
        for (int* fd : {&outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1], &inPipe[0], &inPipe[1],
                        &execPipe[0], &execPipe[1], &inputFd})
            closeFd(*fd);
    };

    if (!makePipe(outPipe) || !makePipe(errPipe) || !makePipe(execPipe) ||
        (stdinText && !makePipe(inPipe))) {
        result.spawnError = std::string("pipe: ") + std::strerror(errno);
        closeAll();
        return result;
    }
    if (stdinText) {
        // The read end moves to inputFd, so pipe and file input share the same path from here on;
        // the -1 keeps closeAll from closing one descriptor twice.
        inputFd = inPipe[0];
        inPipe[0] = -1;
    } else {
        const char* source = stdinFile ? stdinFile->c_str() : "/dev/null";
        inputFd = open(source, O_RDONLY | O_CLOEXEC);
        if (inputFd < 0) {
            result.spawnError = std::string("open ") + source + ": " + std::strerror(errno);
            closeAll();
            return result;
        }
    }

    pid_t pid = fork();
    if (pid < 0) {
        result.spawnError = std::string("fork: ") + std::strerror(errno);
        closeAll();
        return result;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        setpgid(0, 0);
        // An ignored signal stays ignored across exec, so without this the program would inherit
        // the runner's SIG_IGN for SIGPIPE. The signal mask is inherited too and is cleared for
        // the same reason.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        int err = 0;
        // The copies made by dup2 do not carry close-on-exec, so 0, 1 and 2 stay open in the new
        // program while the original descriptors close.
        if (dup2(inputFd, 0) < 0 || dup2(outPipe[1], 1) < 0 || dup2(errPipe[1], 2) < 0) {
            err = errno;
        } else if (chdir(cwdText.c_str()) != 0) {
            err = errno;
        } else {
            execve(exe.c_str(), argv.data(), envp.data());
            err = errno;
        }
        // Reached only when a step above failed. The errno value travels over execPipe, so the
        // parent can tell a failed start from a program that exits with 127.
        ssize_t ignored = write(execPipe[1], &err, sizeof err);
        (void)ignored;
        // _exit skips the exit handlers and stdio flushing, which would otherwise run a second
        // time on state copied from the runner.
        _exit(127);
    }
    // Done in both processes because either may run first after fork; the group has to exist
    // before kill(-pid) can reach it.
    setpgid(pid, pid);

    // The parent gives up its copies of the child's ends. If it held on to the write ends, the
    // read below and the drains later would never see end of stream.
    closeFd(execPipe[1]);
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    closeFd(inputFd);

    int execErr = 0;
    ssize_t got;
    // Blocks until the child has either started the program or failed. A successful exec closes
    // the write end, so read returns 0; a failure delivers a whole int.
    do {
        got = read(execPipe[0], &execErr, sizeof execErr);
    } while (got < 0 && errno == EINTR);
    closeFd(execPipe[0]);
    if (got == static_cast<ssize_t>(sizeof execErr)) {
        result.spawnError =
            "cannot start " + exe + " in " + cwdText + ": " + std::strerror(execErr);
        // The child is on its way to _exit, so this wait is short and leaves no zombie behind.
        waitpid(pid, &result.waitStatus, 0);
        closeAll();
        return result;
    }

    // drain reads until nothing is left, and on a blocking pipe its last read would hang while
    // stderr and stdin waited.
    setFlag(outPipe[0], F_GETFL, F_SETFL, O_NONBLOCK);
    setFlag(errPipe[0], F_GETFL, F_SETFL, O_NONBLOCK);
    std::size_t stdinSent = 0;
    if (stdinText) {
        setFlag(inPipe[1], F_GETFL, F_SETFL, O_NONBLOCK);
        if (stdinText->empty()) closeFd(inPipe[1]);
    }

    using Clock = std::chrono::steady_clock;
    // The clock starts only after a successful exec, and it is a steady clock, so changes to the
    // system time do not move the deadline.
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(timeoutSeconds));
    auto msLeft = [&] {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Clamped at 0 because poll treats a negative timeout as "wait forever". Less than one
        // millisecond left also counts as 0, which the callers take as expired.
        return static_cast<int>(std::max<long long>(0, left.count()));
    };

    auto drain = [&](int& fd, std::string& into, bool& overflow) {
        char buf[65536];
        for (;;) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) {
                // With 1000 bytes of room and 65536 read, 1000 are kept and overflow is set.
                // Reading goes on after that and drops the rest, so the child does not block on a
                // full pipe.
                std::size_t room = captureLimit - std::min(captureLimit, into.size());
                if (static_cast<std::size_t>(n) > room) overflow = true;
                into.append(buf, std::min(room, static_cast<std::size_t>(n)));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            closeFd(fd); // end of stream, or an error that ends it
            return;
        }
    };

    // Ends when both output streams are closed, not when the child exits: a process the child
    // started can hold them open and keep this loop running until the deadline.
    while (outPipe[0] >= 0 || errPipe[0] >= 0) {
        int left = msLeft();
        if (left == 0) {
            result.timedOut = true;
            break;
        }
        pollfd fds[3];
        nfds_t count = 0;
        int* owners[3];
        // Finished streams are left out, so positions in fds shift; owners maps each position back
        // to its variable, which also lets drain set the original to -1.
        for (int* fd : {&outPipe[0], &errPipe[0], &inPipe[1]}) {
            if (*fd < 0) continue;
            fds[count] = {*fd, static_cast<short>(fd == &inPipe[1] ? POLLOUT : POLLIN), 0};
            owners[count++] = fd;
        }
        int ready = poll(fds, count, left);
        if (ready < 0 && errno != EINTR) {
            result.spawnError = std::string("poll: ") + std::strerror(errno);
            result.timedOut = true;
            break;
        }
        // An interrupted poll returns -1 and skips this loop; the next round works out the
        // remaining time again.
        for (nfds_t i = 0; ready > 0 && i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (owners[i] == &outPipe[0]) {
                drain(outPipe[0], result.out, result.outOverflow);
            } else if (owners[i] == &errPipe[0]) {
                drain(errPipe[0], result.err, result.errOverflow);
            } else {
                // One write per round, possibly a partial one. stdinSent remembers the position,
                // and closing the pipe once everything is sent is what gives the child its end of
                // input.
                ssize_t n =
                    write(inPipe[1], stdinText->data() + stdinSent, stdinText->size() - stdinSent);
                if (n > 0) stdinSent += static_cast<std::size_t>(n);
                // A child that stops reading early (EPIPE) simply gets no more input.
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || stdinSent == stdinText->size())
                    closeFd(inPipe[1]);
            }
        }
    }
    closeFd(inPipe[1]);

    bool reaped = false;
    // A child may close its output and go on running, so the wait polls with WNOHANG and still
    // honours the deadline.
    while (!result.timedOut) {
        pid_t done = waitpid(pid, &result.waitStatus, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            reaped = true;
            break;
        }
        if (msLeft() == 0) {
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (result.timedOut) {
        // The negative pid addresses the whole process group. The child has not been waited for
        // yet, so its number cannot have been reused.
        kill(-pid, SIGKILL);
        if (!reaped) {
            while (waitpid(pid, &result.waitStatus, 0) < 0 && errno == EINTR) {
            }
        }
    }
    closeAll();
    return result;
}

// Copies the runner's environment and rebuilds PATH with the given folders in front: /a and /b
// before /usr/bin give "/a:/b:/usr/bin". The folders are made absolute because the child runs in
// another directory.
std::vector<std::string> childEnvironment(const std::vector<fs::path>& pathPrepend) {
    std::vector<std::string> env;
    std::string oldPath;
    bool hadPath = false;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry(*e);
        if (entry.rfind("PATH=", 0) == 0) {
            oldPath = std::string(entry.substr(5));
            hadPath = true;
        } else {
            env.emplace_back(entry);
        }
    }
    std::string path;
    for (const fs::path& dir : pathPrepend) {
        if (!path.empty()) path += ':';
        path += fs::absolute(dir).lexically_normal().string();
    }
    if (hadPath) path += (path.empty() ? "" : ":") + oldPath;
    // With no PATH before and nothing to prepend, PATH stays unset and is not added as an empty
    // entry.
    if (hadPath || !pathPrepend.empty()) env.push_back("PATH=" + path);
    return env;
}

void showBlock(std::ostream& report, const std::string& title, const std::string& text,
               bool overflow) {
    bool terminated = true;
    std::vector<std::string> lines = splitLines(text, terminated);
    report << "    " << title;
    if (lines.empty()) {
        report << " (empty)\n";
        return;
    }
    report << ":\n";
    for (std::size_t i = 0; i < lines.size() && i < shownOutputLines; ++i) {
        report << "      | " << lines[i].substr(0, shownLineBytes);
        if (lines[i].size() > shownLineBytes) report << " ...";
        report << '\n';
    }
    if (lines.size() > shownOutputLines)
        report << "      ... " << lines.size() - shownOutputLines << " more lines\n";
    if (!terminated) report << "      (no newline at the end)\n";
    if (overflow) report << "      (output cut at " << (captureLimit >> 20) << " MiB)\n";
}

// Describes the first place where the actual stdout leaves the expected lines.
std::string stdoutDifference(const std::vector<std::string>& expected, const std::string& actual) {
    bool terminated = true;
    std::vector<std::string> lines = splitLines(actual, terminated);
    std::ostringstream why;
    std::size_t common = std::min(expected.size(), lines.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (expected[i] != lines[i]) {
            why << "stdout differs at line " << i + 1
                << ":\n      expected: " << visible(expected[i])
                << "\n      actual:   " << visible(lines[i]);
            return why.str();
        }
    }
    // Every line both sides have is equal at this point, so common is the index of the first extra
    // or missing line.
    if (lines.size() > expected.size()) {
        why << "stdout has more lines than expected; line " << common + 1
            << " is extra:\n      actual:   " << visible(lines[common]);
    } else if (lines.size() < expected.size()) {
        why << "stdout ends early; line " << common + 1
            << " is missing:\n      expected: " << visible(expected[common])
            << "\n      actual:   (end of output)";
    } else {
        // Same lines and same count, yet runCase found the texts different, so only the final
        // newline can be missing: expected {a} against the output "a".
        why << "stdout's last line " << lines.size() << " has no newline at its end";
    }
    return why.str();
}

bool runCase(const std::string& zivorev, const std::string& caseArg, std::ostream& report) {
    std::vector<std::string> failures;
    std::error_code ec;
    // Symbolic links are resolved here and for cwd below, so that the relative path between the
    // two is computed on matching forms. If that fails, the path is only cleaned up as text.
    fs::path casePath = fs::weakly_canonical(fs::absolute(caseArg), ec);
    if (ec) casePath = fs::absolute(caseArg).lexically_normal();
    fs::path caseDir = casePath.parent_path();

    std::optional<std::string> source = readFile(casePath);
    if (!source) {
        report << "FAIL " << caseArg << "\n    cannot read the case file\n";
        return false;
    }
    ParseResult parsed = parseCase(*source, caseDir);
    if (!parsed.problems.empty()) {
        report << "FAIL " << caseArg << "\n    broken test:\n";
        for (const std::string& p : parsed.problems)
            report << "      " << p << '\n';
        return false;
    }
    const CasePlan& plan = parsed.plan;

    fs::path cwd = plan.cwd ? fs::weakly_canonical(*plan.cwd, ec) : caseDir;
    std::vector<std::string> args;
    if (plan.args) {
        args = *plan.args;
    } else {
        // With the default cwd this is just the file name. For /t/a/b.vok and a cwd directive of
        // "..", the child runs in /t and gets "a/b.vok".
        args.push_back(casePath.lexically_relative(cwd).string());
    }

    ChildResult child =
        runChild(zivorev, args, childEnvironment(plan.pathPrepend), cwd, plan.stdinText,
                 plan.stdinFile, plan.timeout.value_or(defaultTimeoutSeconds));

    if (!child.spawnError.empty()) {
        report << "FAIL " << caseArg << "\n    " << child.spawnError << '\n';
        return false;
    }

    int expectedExit = plan.expectExit.value_or(plan.expectStderr ? 1 : 0);
    std::string exitText;
    // Tested before the signal case, because a child that timed out was ended by SIGKILL and would
    // otherwise be reported as killed by it.
    if (child.timedOut) {
        std::ostringstream t;
        t << "timed out after " << plan.timeout.value_or(defaultTimeoutSeconds)
          << " s and was killed";
        failures.push_back(t.str());
    } else if (WIFSIGNALED(child.waitStatus)) {
        int sig = WTERMSIG(child.waitStatus);
        failures.push_back("killed by " + signalName(sig) + " (" + strsignal(sig) + ")");
    } else if (WIFEXITED(child.waitStatus)) {
        int status = WEXITSTATUS(child.waitStatus);
        if (status != expectedExit)
            failures.push_back("exit status: expected " + std::to_string(expectedExit) + ", got " +
                               std::to_string(status));
    }

    std::string expectedOut;
    for (const std::string& line : plan.expectLines)
        expectedOut += line + "\n";
    // Cut output cannot be compared in a meaningful way, so the size alone is the failure.
    if (child.outOverflow) {
        failures.push_back("stdout is larger than " + std::to_string(captureLimit >> 20) + " MiB");
    } else if (child.out != expectedOut) {
        failures.push_back(stdoutDifference(plan.expectLines, child.out));
    }

    if (plan.expectStderr) {
        // Without a newline find returns npos, and substr then takes the whole text.
        std::string first = child.err.substr(0, child.err.find('\n'));
        if (child.err.empty()) {
            failures.push_back("stderr is empty; expected first line:\n      expected: " +
                               visible(*plan.expectStderr));
        } else if (first != *plan.expectStderr) {
            failures.push_back("stderr's first line differs:\n      expected: " +
                               visible(*plan.expectStderr) + "\n      actual:   " + visible(first));
        }
    } else if (!child.err.empty()) {
        failures.push_back("stderr should be empty");
    }
    if (plan.expectWhere) {
        // For "e\nat 3\n" start is 1 and the next newline is at 6, so 6 - 1 - 1 = 4 bytes give "at
        // 3". If the second line has no newline, the count becomes huge and substr clips it to the
        // end.
        const size_t start = child.err.find('\n');
        std::string second;
        if (start != std::string::npos)
            second = child.err.substr(start + 1, child.err.find('\n', start + 1) - start - 1);
        if (second != *plan.expectWhere)
            failures.push_back("stderr's second line differs:\n      expected: " +
                               visible(*plan.expectWhere) + "\n      actual:   " + visible(second));
    }

    // Runs even when the expected stderr lines matched, since those checks look at no more than
    // the first two lines.
    for (std::string_view marker : sanitizerMarkers)
        if (child.err.find(marker) != std::string::npos)
            failures.push_back("stderr reports a sanitizer error (" + visible(marker) + ")");

    if (failures.empty()) {
        report << "PASS " << caseArg << '\n';
        return true;
    }
    report << "FAIL " << caseArg << '\n';
    for (const std::string& f : failures)
        report << "    " << f << '\n';
    report << "    command: (cd " << cwd.string() << " && " << zivorev;
    for (const std::string& a : args)
        report << ' ' << a;
    report << ")\n";
    if (WIFEXITED(child.waitStatus) && !child.timedOut &&
        WEXITSTATUS(child.waitStatus) == expectedExit)
        report << "    exit status: " << expectedExit << ", as expected\n";
    showBlock(report, "expected stdout", expectedOut, false);
    showBlock(report, "actual stdout", child.out, child.outOverflow);
    showBlock(report, "actual stderr", child.err, child.errOverflow);
    return false;
}

bool isBelowFixtures(const fs::path& relative) {
    for (const fs::path& part : relative.parent_path())
        if (part == "fixtures") return true;
    return false;
}

// A folder argument stands for every case below it, helper files under fixtures/ excepted.
std::vector<std::string> expandCases(const std::vector<std::string>& inputs) {
    std::vector<std::string> cases;
    for (const std::string& input : inputs) {
        std::error_code ec;
        // Everything that is not a folder is kept as given, whatever its extension; a path that
        // does not exist later fails in runCase as unreadable.
        if (!fs::is_directory(input, ec)) {
            cases.push_back(input);
            continue;
        }
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(input, ec)) {
            const fs::path& p = entry.path();
            if (entry.is_regular_file() && p.extension() == ".vok" &&
                !isBelowFixtures(p.lexically_relative(input)))
                found.push_back(p.string());
        }
        // Directory iteration has no defined order, so sorting makes runs repeatable. It covers
        // one folder at a time, and the order of the arguments is kept.
        std::sort(found.begin(), found.end());
        cases.insert(cases.end(), found.begin(), found.end());
    }
    return cases;
}

int usage() {
    std::cerr << "usage: vok-test-runner --zivorev <path-to-binary> <case.vok | folder> ...\n";
    // Status 2 marks a wrong command line, apart from 1 for failed cases.
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string zivorev;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--zivorev") {
            if (i + 1 >= argc) return usage();
            zivorev = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else {
            inputs.push_back(arg);
        }
    }
    if (zivorev.empty() || inputs.empty()) return usage();
    // Cases change the working directory, so the binary is named by an absolute path.
    zivorev = fs::absolute(zivorev).lexically_normal().string();

    // A child that closes its stdin early must not kill the runner with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> cases = expandCases(inputs);
    int passed = 0;
    int failed = 0;
    for (const std::string& c : cases) {
        // Each report is built in full and then flushed, so finished cases are visible while the
        // next one runs.
        std::ostringstream report;
        bool ok = runCase(zivorev, c, report);
        std::cout << report.str() << std::flush;
        ok ? ++passed : ++failed;
    }
    std::cout << passed << " passed, " << failed << " failed" << std::endl;
    return failed == 0 ? 0 : 1;
}
