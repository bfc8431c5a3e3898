#pragma once
// The one place where the tools read a token's text, so that a change in how tokens hold their
// text touches nothing else.
#include "Lexer.h"

#include <string_view>

namespace zivorev::tools {

inline std::string_view tokenText(const Token& token) {
    return token.text;
}

} // namespace zivorev::tools
