// Script inclusion.
#include "Include.h"

#include "Parser.h"

#include "runtime/Error.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zivorev {

namespace {

std::vector<std::string>& files() {
    static std::vector<std::string> paths;
    return paths;
}

// Canonical paths of the files being run, the main script first: an include of any of them
// again would never end.
std::vector<std::string>& includeChain() {
    static std::vector<std::string> chain;
    return chain;
}

constexpr size_t maxIncludeDepth = 200;

std::string canonical(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

struct ChainEntry {
    explicit ChainEntry(std::string path) { includeChain().push_back(std::move(path)); }
    ~ChainEntry() { includeChain().pop_back(); }
    ChainEntry(const ChainEntry&) = delete;
    ChainEntry& operator=(const ChainEntry&) = delete;
};

} // namespace

uint32_t registerSourceFile(const std::string& path) {
    files().push_back(path);
    return uint32_t(files().size() - 1);
}

const std::string& sourceFile(uint32_t id) {
    static const std::string unknown;
    return id < files().size() ? files()[id] : unknown;
}

void beginMainScript(const std::string& path) {
    files().clear();
    includeChain().clear();
    registerSourceFile(path);
    includeChain().push_back(canonical(path));
}

std::string getDirectory(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return "./";
    return path.substr(0, cut + 1);
}

void processInclude(std::string name, Context& context, std::string currentFile) {
    const std::string candidate = getDirectory(currentFile) + name;
    std::string text;
    std::string opened = candidate;
    if (!readWholeFile(candidate, text)) {
        opened = name;
        if (!readWholeFile(name, text))
            throw RuntimeError("Include Error: File '" + name + "' not found.");
    }
    const std::string path = canonical(opened);
    for (const std::string& active : includeChain())
        if (active == path)
            throw RuntimeError("Include Error: File '" + name + "' includes itself.");
    if (includeChain().size() > maxIncludeDepth)
        throw RuntimeError("Include Error: Include depth limit exceeded at '" + name + "'.");
    ChainEntry entry(path);

    const uint32_t id = registerSourceFile(opened);
    auto lexer = std::make_unique<Lexer>(std::move(text));
    try {
        lexer->check();
    } catch (const std::exception& e) {
        rethrowAt(e, lexer->currentLine(), id);
    }
    // The included file runs in the includer's global scope itself. That is what running it in a
    // copy and copying the result back amounts to: nothing else runs meanwhile, and after an error
    // in it the whole run ends.
    Parser included(std::move(lexer), context);
    included.currentFile = candidate;
    included.isIncluded = true;
    included.fileId = id;
    included.run();
}

} // namespace zivorev
