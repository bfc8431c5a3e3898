#pragma once
// Script inclusion, and the records of which files are running, for error reports.
#include "FileRead.h"
#include "runtime/Context.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zivorev {

// The directory part of `path`, ending with its separator; "./" when there is none.
std::string getDirectory(const std::string& path);

// Runs the script `name` as a library of declarations in the global scope `context`. Throws
// "Include Error: ..." when it cannot be found or forms a cycle.
void processInclude(std::string name, Context& context, std::string currentFile);

// The record of an interpreter's source files: the paths of the files whose statements run, by
// id, for error reports (0 is the main script), and the chain of includes running now.
class SourceFiles {
public:
    // Forgets every record, for a run of the script `path`, which gets id 0.
    void beginMainScript(const std::string& path);
    uint32_t add(const std::string& path);
    // Empty for an id never given.
    const std::string& path(uint32_t id) const;

    // Canonical paths of the files being run, the main script first: an include of any of them
    // again would never end.
    std::vector<std::string> chain;

private:
    std::vector<std::string> paths;
    std::string unknown;
};

} // namespace zivorev
