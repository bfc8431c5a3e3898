// Script inclusion.
#include "Include.h"

#include "Interpreter.h"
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

constexpr size_t maxIncludeDepth = 200;

std::string canonical(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

struct ChainEntry {
    ChainEntry(std::vector<std::string>& chain, std::string path) : chain(chain) {
        chain.push_back(std::move(path));
    }
    ~ChainEntry() { chain.pop_back(); }
    ChainEntry(const ChainEntry&) = delete;
    ChainEntry& operator=(const ChainEntry&) = delete;
    std::vector<std::string>& chain;
};

} // namespace

uint32_t SourceFiles::add(const std::string& path) {
    paths.push_back(path);
    return uint32_t(paths.size() - 1);
}

const std::string& SourceFiles::path(uint32_t id) const {
    return id < paths.size() ? paths[id] : unknown;
}

void SourceFiles::beginMainScript(const std::string& path) {
    paths.clear();
    chain.clear();
    add(path);
    chain.push_back(canonical(path));
}

std::string getDirectory(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return "./";
    return path.substr(0, cut + 1);
}

void processInclude(std::string name, Context& context, std::string currentFile) {
    Interpreter& interpreter = context.interpreter();
    const Sandbox& sandbox = interpreter.sandbox;
    const std::string candidate = getDirectory(currentFile) + name;
    std::string opened = candidate;
    std::unique_ptr<Lexer> lexer =
        sandbox.fileAllowed(candidate) ? Lexer::open(candidate) : nullptr;
    if (!lexer) {
        opened = name;
        if (sandbox.fileAllowed(name)) lexer = Lexer::open(name);
        if (!lexer) throw RuntimeError("Include Error: File '" + name + "' not found.");
    }
    const std::string path = canonical(opened);
    std::vector<std::string>& chain = interpreter.files.chain;
    for (const std::string& active : chain)
        if (active == path)
            throw RuntimeError("Include Error: File '" + name + "' includes itself.");
    if (chain.size() > maxIncludeDepth)
        throw RuntimeError("Include Error: Include depth limit exceeded at '" + name + "'.");
    ChainEntry entry(chain, path);

    const uint32_t id = interpreter.files.add(opened);
    try {
        lexer->check();
    } catch (const std::bad_alloc&) {
        throw; // a file past the bound on reads, which has no place in it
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
