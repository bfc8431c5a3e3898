#include "Network.h"

#include "FileRead.h"

#include <cerrno>
#include <cstddef>

#include <csignal>
#include <fcntl.h>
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

// The interpreter ignores SIGPIPE (a closed output ends a run quietly instead); an ignored
// signal would stay ignored in curl, so the child gets the default disposition back.
class SpawnAttributes {
public:
    SpawnAttributes() {
        initialised_ = posix_spawnattr_init(&attr_) == 0;
        if (!initialised_) return;
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        ok_ = posix_spawnattr_setsigdefault(&attr_, &defaults) == 0 &&
              posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF) == 0;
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

// The curl child of one fetch. A fetch that ends before curl does (its reply outgrew the read
// bound, or memory ran out) kills it, so that no curl outlives its fetch.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            reap(pid_);
        }
    }

    pid_t* slot() { return &pid_; }
    // Waits for a child that has closed its output.
    void wait() {
        reap(pid_);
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

    Child child;
    SpawnAttributes attributes;
    if (!attributes.ok() ||
        posix_spawnp(child.slot(), program, actions.get(), attributes.get(), argv, environ) != 0)
        return std::string();
    // Only the child may hold the write end, or the read below would never see end of data.
    writeEnd.reset();

    std::string output;
    const std::size_t limit = readLimit();
    char buffer[4096];
    for (;;) {
        ssize_t n = read(readEnd.get(), buffer, sizeof buffer);
        if (n > 0) {
            if (static_cast<std::size_t>(n) > limit - output.size()) readTooLarge();
            output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    readEnd.reset();
    child.wait();
    return output;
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
