#pragma once
// Writing findings: one a line for people and editors, or JSON for tools.
#include "Finding.h"

#include <ostream>
#include <vector>

namespace zivorev::check {

// FILE:LINE: error|warning CODE: message
void writeText(std::ostream& out, const std::vector<Finding>& findings);

// [{"file": ..., "line": ..., "severity": ..., "code": ..., "message": ...}, ...]
void writeJson(std::ostream& out, const std::vector<Finding>& findings);

} // namespace zivorev::check
