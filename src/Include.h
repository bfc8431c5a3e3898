#pragma once
// Script inclusion, and the records of which files are running, for error reports.
#include "FileRead.h"
#include "runtime/Context.h"

#include <cstdint>
#include <string>

namespace zivorev {

// The directory part of `path`, ending with its separator; "./" when there is none.
std::string getDirectory(const std::string& path);

// Runs the script `name` as a library of declarations in the global scope `context`. Throws
// "Include Error: ..." when it cannot be found or forms a cycle.
void processInclude(std::string name, Context& context, std::string currentFile);

// Paths of the files whose statements are running, for error reports; 0 is the main script.
uint32_t registerSourceFile(const std::string& path);
const std::string& sourceFile(uint32_t id);

// Resets the per-run records (source files, include chain) for a run of the script `path`.
void beginMainScript(const std::string& path);

} // namespace zivorev
