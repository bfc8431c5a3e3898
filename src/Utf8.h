#pragma once
// Scripts are bytes; reports and JSON show the well-formed UTF-8 in them as characters.
#include <cstddef>
#include <string_view>

namespace zivorev {

// The length of the well-formed UTF-8 sequence at `at`, or 0: no overlong forms, no surrogates,
// nothing beyond U+10FFFF.
size_t utf8Length(std::string_view text, size_t at = 0);

} // namespace zivorev
