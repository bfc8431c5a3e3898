#pragma once
// Checks scripts without running them: what the interpreter's parser rejects, includes that
// cannot work, and the language's traps.
#include "Finding.h"
#include "runtime/Sandbox.h"

#include <string>
#include <vector>

namespace zivorev::check {

// The findings for all `paths`, by file in the order given, then by line. A file that another of
// the named files includes is checked as the library it is, through the file that includes it.
// Files are read only where `sandbox` allows.
std::vector<Finding> checkFiles(const std::vector<std::string>& paths, const Sandbox& sandbox = {});

} // namespace zivorev::check
