#include "Network.h"

#include "FileRead.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zivorev {

namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor and closes it exactly once, on every path out of a fetch.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Whether the signal's default action ends the process (SIGKILL aside, which nothing can
// intercept): the real-time signals and every standard one but those that stop, continue or are
// ignored by default.
bool endsByDefault(int sig) {
    switch (sig) {
    case SIGHUP:
    case SIGINT:
    case SIGQUIT:
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGUSR1:
    case SIGSEGV:
    case SIGUSR2:
    case SIGPIPE:
    case SIGALRM:
    case SIGTERM:
#ifdef SIGSTKFLT
    case SIGSTKFLT:
#endif
    case SIGXCPU:
    case SIGXFSZ:
    case SIGVTALRM:
    case SIGPROF:
    case SIGIO:
#ifdef SIGPWR
    case SIGPWR:
#endif
    case SIGSYS:
        return true;
    default:
        return sig >= SIGRTMIN && sig <= SIGRTMAX;
    }
}

// The signals whose default action ends the interpreter while it waits for curl.
sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig = 1; sig < NSIG; ++sig)
        if (endsByDefault(sig)) sigaddset(&set, sig);
    return set;
}

void reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// The running curl, for the signal handler; 0 when there is none.
volatile sig_atomic_t runningCurl = 0;

// A signal that ends the interpreter by default, during a fetch: curl is killed and reaped first,
// then the signal takes its default course and ends the interpreter, which keeps the signal as
// its status. Only async-signal-safe calls.
extern "C" void endCurlThenDie(int sig) {
    const pid_t pid = runningCurl;
    if (pid > 0) {
        kill(pid, SIGKILL);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    raise(sig); // delivered as the handler returns
}

// For the length of one fetch, the signals that would end the interpreter by default end its
// curl first. A signal the interpreter was started to ignore, or handles itself (as an embedding
// program or a sanitizer may), is left as it is.
class EndCurlOnSignal {
public:
    EndCurlOnSignal() {
        struct sigaction handler = {};
        handler.sa_handler = endCurlThenDie;
        handler.sa_mask = endingSignals();
        for (int sig = 1; sig < NSIG; ++sig) {
            installed_[sig] = endsByDefault(sig) && sigaction(sig, nullptr, &previous_[sig]) == 0 &&
                              !(previous_[sig].sa_flags & SA_SIGINFO) &&
                              previous_[sig].sa_handler == SIG_DFL &&
                              sigaction(sig, &handler, nullptr) == 0;
        }
    }
    EndCurlOnSignal(const EndCurlOnSignal&) = delete;
    EndCurlOnSignal& operator=(const EndCurlOnSignal&) = delete;
    ~EndCurlOnSignal() {
        for (int sig = 1; sig < NSIG; ++sig)
            if (installed_[sig]) sigaction(sig, &previous_[sig], nullptr);
    }

private:
    struct sigaction previous_[NSIG];
    bool installed_[NSIG] = {};
};

// Holds the given signals back on this thread for the length of a scope.
class HoldSignals {
public:
    explicit HoldSignals(const sigset_t& set) { pthread_sigmask(SIG_BLOCK, &set, &previous_); }
    HoldSignals(const HoldSignals&) = delete;
    HoldSignals& operator=(const HoldSignals&) = delete;
    ~HoldSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

// Holds the ending signals back while curl is reaped, so that the handler never sees a curl
// already reaped.
class HoldEndingSignals : public HoldSignals {
public:
    HoldEndingSignals() : HoldSignals(endingSignals()) {}
};

// Everything the new child needs between its start and the exec of curl, prepared beforehand:
// it shares the interpreter's memory until then, so it allocates nothing and calls nothing but
// the kernel.
struct Launch {
    int output;       // becomes the child's standard output
    int report;       // closes at exec; carries the exec's errno when none succeeded
    pid_t parent;     // the interpreter, to tell whether it died before the child could notice
    bool reset[NSIG]; // the signals that have handlers, or must not stay ignored, in the child
    const char* const* programs; // the places curl is looked for, in the order of PATH
    char* const* argv;
    char* const* envp;
};

// The child's side: a parent-death signal, so that curl dies with the thread that started it
// even when that is ended by SIGKILL, default signal actions, standard output on the pipe, then
// curl. Raw system calls only, each bound before the child starts, and no sanitizer checks: the
// child runs on a stack of its own in memory shared with the waiting parent.
__attribute__((no_sanitize("address", "undefined"))) int launchCurl(void* arg) {
    const Launch& launch = *static_cast<const Launch*>(arg);
    syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (syscall(SYS_getppid) != launch.parent) syscall(SYS_exit_group, 127);

    // An all-zero action is the default action, with no flags, in the kernel's layout of every
    // architecture.
    const unsigned long defaultAction[8] = {};
    for (int sig = 1; sig < NSIG; ++sig)
        if (launch.reset[sig])
            syscall(SYS_rt_sigaction, sig, defaultAction, nullptr, (NSIG - 1) / 8);
    const unsigned long noSignals[2] = {};
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, noSignals, nullptr, (NSIG - 1) / 8);

    // A descriptor duplicated onto itself would still close at exec.
    if (launch.output == STDOUT_FILENO)
        syscall(SYS_fcntl, STDOUT_FILENO, F_SETFD, 0);
    else
        syscall(SYS_dup3, launch.output, STDOUT_FILENO, 0);

    int error = ENOENT;
    for (const char* const* program = launch.programs; *program; ++program) {
        syscall(SYS_execve, *program, launch.argv, launch.envp);
        if (errno != ENOENT && errno != ENOTDIR) error = errno;
    }
    syscall(SYS_write, launch.report, &error, sizeof error);
    syscall(SYS_exit_group, 127);
    return 127;
}

// The places `name` is looked for along the interpreter's PATH, as the exec functions do: an
// empty entry is the current directory, and an unset PATH is the system's default one.
std::vector<std::string> searchPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/bin:/usr/bin";
    std::vector<std::string> places;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = dirs.substr(start, end - start);
        places.push_back(dir.empty() ? name : dir + "/" + name);
        if (end == dirs.size()) break;
        start = end + 1;
    }
    return places;
}

// The interpreter's environment without the variables withheld from curl.
std::vector<char*> curlEnvironment() {
    std::vector<char*> envp;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view variable(*entry);
        const std::string_view name = variable.substr(0, variable.find('='));
        if (std::find(std::begin(withheldFromCurl), std::end(withheldFromCurl), name) ==
            std::end(withheldFromCurl))
            envp.push_back(*entry);
    }
    envp.push_back(nullptr);
    return envp;
}

// The child's stack until it runs curl. The lazy binding of a library call can take several
// KiB (it saves the vector registers), so it is roomy.
class ChildStack {
public:
    static constexpr std::size_t size = 256 * 1024;
    ChildStack() {
        void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        base_ = base == MAP_FAILED ? nullptr : static_cast<char*>(base);
    }
    ChildStack(const ChildStack&) = delete;
    ChildStack& operator=(const ChildStack&) = delete;
    ~ChildStack() {
        if (base_) munmap(base_, size);
    }

    bool ok() const { return base_ != nullptr; }
    void* top() const { return base_ + size; }

private:
    char* base_;
};

// Waits until the descriptor can be read or the deadline has passed; false at the deadline.
bool readableBefore(int fd, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd entry = {fd, POLLIN, 0};
        const int ready =
            poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
        if (ready > 0 || (ready < 0 && errno != EINTR)) return true; // the read tells the rest
    }
}

// The curl child of one fetch. A fetch that ends before curl does (its reply outgrew the read
// bound, memory ran out, or the server stalled) kills it, so that no curl outlives its fetch.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0) {
            HoldEndingSignals hold;
            kill(pid_, SIGKILL);
            reap(pid_);
            runningCurl = 0;
        }
    }

    // Starts curl with standard output on `output`; false when it cannot be started.
    bool spawn(int output, const std::vector<std::string>& places, char* const* argv) {
        std::vector<const char*> programs;
        for (const std::string& place : places)
            programs.push_back(place.c_str());
        programs.push_back(nullptr);
        const std::vector<char*> envp = curlEnvironment();
        ChildStack stack;
        int ends[2];
        if (!stack.ok() || pipe2(ends, O_CLOEXEC) != 0) return false;
        Fd reportRead(ends[0]);
        Fd reportWrite(ends[1]);

        // Every signal is held while the child shares this memory, and the child sets its own
        // actions before it takes any: no handler of the interpreter ever runs in it.
        sigset_t all;
        sigfillset(&all);
        HoldSignals hold(all);
        // Calling syscall and touching errno here binds them, so that the child never runs the
        // dynamic linker.
        errno = 0;
        Launch launch = {};
        launch.output = output;
        launch.report = reportWrite.get();
        launch.parent = static_cast<pid_t>(syscall(SYS_getpid));
        launch.programs = programs.data();
        launch.argv = argv;
        launch.envp = envp.data();
        for (int sig = 1; sig < NSIG; ++sig) {
            struct sigaction action;
            launch.reset[sig] =
                sig == SIGPIPE || (sigaction(sig, nullptr, &action) == 0 &&
                                   action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
        }
        // The interpreter ignores SIGPIPE (a closed output ends a run quietly instead); curl
        // gets it back at its default, as above, and starts with no signal held.
        const pid_t pid = clone(launchCurl, stack.top(), CLONE_VM | CLONE_VFORK | SIGCHLD, &launch);
        if (pid < 0) return false;
        reportWrite.reset();
        int error = 0;
        ssize_t n;
        while ((n = read(reportRead.get(), &error, sizeof error)) < 0 && errno == EINTR) {
        }
        if (n != 0) {
            reap(pid);
            return false;
        }
        pid_ = pid;
        runningCurl = pid;
        return true;
    }

    // Waits for the end of a child that has closed its output, with the signals free, so that
    // one arriving meanwhile still ends curl, then reaps it with them held. False when it is
    // still running at the deadline.
    bool waitBefore(Clock::time_point deadline) {
        if (!endsBefore(deadline)) return false;
        HoldEndingSignals hold;
        reap(pid_);
        runningCurl = 0;
        pid_ = 0;
        return true;
    }

private:
    // Whether the child ends before the deadline. It is left unreaped, for the signal handler.
    // It is looked at again at growing intervals, from 50 microseconds: curl ends right after it
    // closes its output, and no way of waiting for a child with a deadline (a process descriptor)
    // is known to every tool the suite runs under.
    bool endsBefore(Clock::time_point deadline) const {
        for (long pause = 50'000;; pause = std::min(2 * pause, 100'000'000L)) {
            siginfo_t info = {};
            if (waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
                if (info.si_pid == pid_) return true;
            } else if (errno != EINTR) {
                return true; // the reap reports it
            }
            if (Clock::now() >= deadline) return false;
            const timespec interval = {0, pause};
            nanosleep(&interval, nullptr);
        }
    }

    pid_t pid_ = 0;
};

struct Field {
    std::string_view key;
    std::string_view pattern;
    bool lastOccurrence;
    char end;
};

constexpr Field fields[] = {
    {"chat_id", "\"chat\":{\"id\":", false, ','},
    {"text", "\"text\":\"", false, '"'},
    {"update_id", "\"update_id\":", true, ','},
};

} // namespace

std::string httpGet(const std::string& url, std::chrono::milliseconds stallTimeout) {
    // exec takes C strings: a URL with a zero byte would reach curl cut short, naming another
    // address than the script's.
    if (url.find('\0') != std::string::npos) return std::string();

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return std::string();
    Fd readEnd(ends[0]);
    Fd writeEnd(ends[1]);

    // "-q", which curl honours only as its first argument, skips the user's .curlrc: a fetch must
    // not turn into an upload, a write to a file or a read of one because of who runs it. "--"
    // ends curl's options, so a URL that starts with "-" stays a URL; "--proto" keeps a URL
    // taken from untrusted text away from file:// and every protocol other than HTTP(S); "-g"
    // stops curl from expanding [1-9999] and {a,b} in it into many fetches.
    char program[] = "curl";
    char noConfig[] = "-q";
    char silent[] = "-s";
    char noGlob[] = "-g";
    char proto[] = "--proto";
    char protocols[] = "=http,https";
    char endOfOptions[] = "--";
    char* argv[] = {program, noConfig,  silent,       noGlob,
                    proto,   protocols, endOfOptions, const_cast<char*>(url.c_str()),
                    nullptr};

    // Declared before the child, so that its handlers stay until the child is gone.
    EndCurlOnSignal endCurlOnSignal;
    Child child;
    // The child's stdout stays open across exec (also when the write end already is descriptor
    // 1, as it is when the interpreter runs with stdout closed); every other pipe descriptor
    // closes at exec, so no child inherits one.
    if (!child.spawn(writeEnd.get(), searchPath(program), argv)) return std::string();
    // Only the child may hold the write end, or the read below would never see end of data.
    writeEnd.reset();

    ReadText output;
    char buffer[4096];
    Clock::time_point deadline = Clock::now() + stallTimeout;
    for (;;) {
        // A server that sends nothing more ends the fetch at the deadline; ~Child ends curl.
        if (!readableBefore(readEnd.get(), deadline)) return output.take();
        ssize_t n = read(readEnd.get(), buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
            deadline = Clock::now() + stallTimeout;
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    readEnd.reset();
    child.waitBefore(deadline);
    return output.take();
}

std::string jsonGet(std::string_view text, std::string_view key) {
    for (const Field& field : fields) {
        if (field.key != key) continue;
        std::size_t at =
            field.lastOccurrence ? text.rfind(field.pattern) : text.find(field.pattern);
        if (at == std::string_view::npos) return std::string();
        std::size_t start = at + field.pattern.size();
        std::size_t end = text.find(field.end, start);
        if (end == std::string_view::npos) return std::string();
        return std::string(text.substr(start, end - start));
    }
    return std::string();
}

} // namespace zivorev
