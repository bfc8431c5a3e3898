#include "FuzzSandbox.h"

#include "Driver.h"
#include "runtime/Sandbox.h"

#include <sanitizer/allocator_interface.h>

#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace zivorev::fuzz {

namespace {

// Loop passes plus calls per input. Enough for real work (a few thousand nested calls, loops of
// thousands of passes) while an endless loop under the sanitizers still ends within a fraction of
// a second.
constexpr uint64_t stepsPerInput = 20000;

// Bytes one input may allocate in all before its run is ended.
constexpr size_t allocationBudget = size_t(1) << 30;

// Helper files a script can include or read; fuzzed scripts find their names in the dictionary.
constexpr const char* libraryScript = "int twice(int n) { return n * 2; }\n"
                                      "string greeting = \"hi\";\n"
                                      "array shared 3;\n";
constexpr const char* dataFile = "# comment\n\n  first line  \nsecond line\n";

std::string tempDir;
int startDir = -1;
int scratchDir = -1;

thread_local bool interpreting = false;
size_t allocatedThisRun = 0;
uint64_t stepsLeft = 0;
Sandbox limits;

void countAllocation(const volatile void*, size_t size) {
    if (!interpreting) return;
    allocatedThisRun += size;
    // The next loop pass or call ends the run with the step-limit error.
    if (allocatedThisRun > allocationBudget) stepsLeft = 1;
}

void ignoreFree(const volatile void*) {}

// Only plain relative names, which stay inside the temporary folder (the working directory of a
// run).
bool insideTempDir(const std::string& path) {
    if (path.empty() || path[0] == '/') return false;
    return path.find("..") == std::string::npos;
}

void writeFile(const char* name, const void* data, size_t size) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(name);
        std::abort();
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0) {
            std::perror(name);
            std::abort();
        }
        p += n;
        size -= size_t(n);
    }
    ::close(fd);
}

void redirect(int target, int flags) {
    const int fd = ::open("/dev/null", flags | O_CLOEXEC);
    if (fd < 0 || ::dup2(fd, target) < 0) {
        std::perror("/dev/null");
        std::abort();
    }
    ::close(fd);
}

void removeTempDir() {
    for (const char* name : {inputName, "lib.vok", "data.txt"})
        ::unlink((tempDir + "/" + name).c_str());
    ::rmdir(tempDir.c_str());
}

void enterTempDir() {
    if (::fchdir(scratchDir) != 0) {
        std::perror(tempDir.c_str());
        std::abort();
    }
}

void leaveTempDir() {
    if (::fchdir(startDir) != 0) {
        std::perror("zivorev-fuzz: start folder");
        std::abort();
    }
}

// Puts "-artifact_prefix=<start folder>/" first on the command line, or makes a relative one
// absolute; libFuzzer parses the flags after this.
void absoluteArtifactPrefix(int* argc, char*** argv) {
    static constexpr std::string_view flag = "-artifact_prefix=";
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) {
        std::perror("getcwd");
        std::abort();
    }
    static std::vector<std::string> texts;
    static std::vector<char*> args;
    std::string prefix = std::string(cwd) + "/";
    texts.assign(*argv, *argv + *argc);
    bool given = false;
    for (std::string& arg : texts) {
        if (arg.rfind(flag, 0) != 0) continue;
        given = true;
        if (arg.size() == flag.size() || arg[flag.size()] != '/')
            arg = std::string(flag) + prefix + arg.substr(flag.size());
    }
    if (!given) texts.insert(texts.begin() + 1, std::string(flag) + prefix);
    args.clear();
    for (std::string& arg : texts)
        args.push_back(arg.data());
    args.push_back(nullptr);
    *argc = int(texts.size());
    *argv = args.data();
}

} // namespace

// libFuzzer reads and writes the corpus and writes crash reproducers between inputs, in the
// folder it was started from; inputs run in the temporary folder. So the working directory
// changes around each run, and reproducers get an absolute prefix, since a crash is written while
// an input runs.
void setUp(int* argc, char*** argv) {
    startDir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    char dirTemplate[] = "/tmp/zivorev-fuzz-XXXXXX";
    if (startDir < 0 || !::mkdtemp(dirTemplate)) {
        std::perror("zivorev fuzzer");
        std::abort();
    }
    tempDir = dirTemplate;
    scratchDir = ::open(dirTemplate, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (scratchDir < 0) {
        std::perror(dirTemplate);
        std::abort();
    }
    std::atexit(removeTempDir);
    enterTempDir();
    writeFile("lib.vok", libraryScript, std::strlen(libraryScript));
    writeFile("data.txt", dataFile, std::strlen(dataFile));
    leaveTempDir();
    absoluteArtifactPrefix(argc, argv);

    redirect(STDIN_FILENO, O_RDONLY);
    redirect(STDOUT_FILENO, O_WRONLY);
    std::signal(SIGPIPE, SIG_IGN);

    limits.allowFile = insideTempDir;
    limits.allowProcesses = false;
    limits.steps = &stepsLeft;
    __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreFree);
}

void runInput(const uint8_t* data, size_t size, const std::function<void()>& body) {
    enterTempDir();
    writeFile(inputName, data, size);
    stepsLeft = stepsPerInput;
    allocatedThisRun = 0;
    runOnLargeStack([&] {
        interpreting = true;
        body();
        interpreting = false;
    });
    std::clearerr(stdin);
    leaveTempDir();
}

const Sandbox& sandbox() {
    return limits;
}

} // namespace zivorev::fuzz

// Allocation failures must reach the interpreter as std::bad_alloc, which it reports as
// "Runtime Error: Out of memory"; the sanitizer's own operator new would abort instead. Every
// form is replaced, so that new and delete always pair malloc with free.
namespace {

void* allocate(size_t size, size_t alignment) {
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t))
        p = std::malloc(size ? size : 1);
    else if (::posix_memalign(&p, alignment, size ? size : 1) != 0)
        p = nullptr;
    return p;
}

void* allocateOrThrow(size_t size, size_t alignment) {
    if (void* p = allocate(size, alignment)) return p;
    throw std::bad_alloc();
}

constexpr size_t plain = alignof(std::max_align_t);

} // namespace

void* operator new(size_t n) {
    return allocateOrThrow(n, plain);
}
void* operator new[](size_t n) {
    return allocateOrThrow(n, plain);
}
void* operator new(size_t n, std::align_val_t a) {
    return allocateOrThrow(n, size_t(a));
}
void* operator new[](size_t n, std::align_val_t a) {
    return allocateOrThrow(n, size_t(a));
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    return allocate(n, plain);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    return allocate(n, plain);
}
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(n, size_t(a));
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(n, size_t(a));
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}

extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=256";
}
