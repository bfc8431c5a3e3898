#pragma once
// A unified diff of two texts, line by line, as `diff -u` writes it.
#include <string>
#include <string_view>

namespace zivorev::fmt {

// The hunks that turn `before` into `after` with three lines of context, under the headers
// "--- <beforeName>" and "+++ <afterName>"; empty when the texts are the same.
std::string unifiedDiff(std::string_view before, std::string_view after,
                        std::string_view beforeName, std::string_view afterName);

} // namespace zivorev::fmt
