#pragma once
// `zivorev-check --code`: the register code of a script, as the compiler makes it, without running
// anything: each top-level statement's chunk in turn, and each function's body where it is defined.
#include <ostream>
#include <string>

namespace zivorev::check {

// Lists the code of the script at `path` on `out`; false, with the error on `error`, when the
// script cannot be read, lexed or parsed.
bool listCode(const std::string& path, std::ostream& out, std::string& error);

} // namespace zivorev::check
