#include "Network.h"

#include "FileRead.h"

#include <cerrno>
#include <cstddef>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zivorev {

namespace {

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

class SpawnActions {
public:
    SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    ~SpawnActions() {
        if (ok_) posix_spawn_file_actions_destroy(&actions_);
    }

    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    bool ok_;
};

// The signals whose default action ends the interpreter while it waits for curl.
sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&set, sig);
    return set;
}

// The interpreter ignores SIGPIPE (a closed output ends a run quietly instead); an ignored
// signal would stay ignored in curl, so the child gets the default disposition back. It is
// started while the ending signals are blocked, and must not inherit that either.
class SpawnAttributes {
public:
    SpawnAttributes() {
        initialised_ = posix_spawnattr_init(&attr_) == 0;
        if (!initialised_) return;
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigset_t none;
        sigemptyset(&none);
        ok_ = posix_spawnattr_setsigdefault(&attr_, &defaults) == 0 &&
              posix_spawnattr_setsigmask(&attr_, &none) == 0 &&
              posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    ~SpawnAttributes() {
        if (initialised_) posix_spawnattr_destroy(&attr_);
    }

    bool ok() const { return initialised_ && ok_; }
    posix_spawnattr_t* get() { return &attr_; }

private:
    posix_spawnattr_t attr_;
    bool initialised_ = false;
    bool ok_ = false;
};

void reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// The running curl, for the signal handler; 0 when there is none.
volatile sig_atomic_t runningCurl = 0;

// SIGTERM, SIGINT or SIGHUP during a fetch: curl is killed and reaped first, then the signal
// takes its default course and ends the interpreter, which keeps the signal as its status.
// Only async-signal-safe calls.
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

// For the length of one fetch, the ending signals that would end the interpreter by default
// end its curl first. A signal the interpreter was started to ignore, or handles itself (as
// an embedding program may), is left as it is.
class EndCurlOnSignal {
public:
    EndCurlOnSignal() {
        struct sigaction handler = {};
        handler.sa_handler = endCurlThenDie;
        handler.sa_mask = endingSignals();
        for (int i = 0; i < 3; ++i) {
            installed_[i] = sigaction(signals_[i], nullptr, &previous_[i]) == 0 &&
                            !(previous_[i].sa_flags & SA_SIGINFO) &&
                            previous_[i].sa_handler == SIG_DFL &&
                            sigaction(signals_[i], &handler, nullptr) == 0;
        }
    }
    EndCurlOnSignal(const EndCurlOnSignal&) = delete;
    EndCurlOnSignal& operator=(const EndCurlOnSignal&) = delete;
    ~EndCurlOnSignal() {
        for (int i = 0; i < 3; ++i)
            if (installed_[i]) sigaction(signals_[i], &previous_[i], nullptr);
    }

private:
    static constexpr int signals_[3] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction previous_[3];
    bool installed_[3];
};

// Holds the ending signals back on this thread while curl is started or reaped, so that the
// handler never sees a curl that is not yet recorded, or one already reaped.
class HoldEndingSignals {
public:
    HoldEndingSignals() {
        const sigset_t set = endingSignals();
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    HoldEndingSignals(const HoldEndingSignals&) = delete;
    HoldEndingSignals& operator=(const HoldEndingSignals&) = delete;
    ~HoldEndingSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

// The curl child of one fetch. A fetch that ends before curl does (its reply outgrew the read
// bound, or memory ran out) kills it, so that no curl outlives its fetch.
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

    // Starts curl; false when it cannot be started.
    bool spawn(const char* program, posix_spawn_file_actions_t* actions,
               posix_spawnattr_t* attributes, char** argv) {
        HoldEndingSignals hold;
        if (posix_spawnp(&pid_, program, actions, attributes, argv, environ) != 0) {
            pid_ = 0;
            return false;
        }
        runningCurl = pid_;
        return true;
    }

    // Waits for a child that has closed its output: for its end with the signals free, so that
    // one arriving meanwhile still ends curl, then reaps it with them held.
    void wait() {
        siginfo_t info;
        while (waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        HoldEndingSignals hold;
        reap(pid_);
        runningCurl = 0;
        pid_ = 0;
    }

private:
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

std::string httpGet(const std::string& url) {
    // exec takes C strings: a URL with a zero byte would reach curl cut short, naming another
    // address than the script's.
    if (url.find('\0') != std::string::npos) return std::string();

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return std::string();
    Fd readEnd(ends[0]);
    Fd writeEnd(ends[1]);

    // The child's stdout stays open across exec (also when the write end already is descriptor
    // 1, as it is when the interpreter runs with stdout closed); every other pipe descriptor
    // closes at exec, so no child inherits one.
    SpawnActions actions;
    if (!actions.ok() ||
        posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), STDOUT_FILENO) != 0)
        return std::string();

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
    SpawnAttributes attributes;
    if (!attributes.ok() || !child.spawn(program, actions.get(), attributes.get(), argv))
        return std::string();
    // Only the child may hold the write end, or the read below would never see end of data.
    writeEnd.reset();

    ReadText output;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(readEnd.get(), buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    readEnd.reset();
    child.wait();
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
