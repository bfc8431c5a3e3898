#include "ErrorReport.h"

#include "FileRead.h"
#include "Include.h"
#include "Lexer.h"
#include "runtime/Error.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zivorev {

namespace {

bool startsWith(const std::string& s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// How many bytes the string literal whose opening quote is at `at` spans, quotes included; an
// unterminated one runs to the end of the text.
size_t literalWidth(std::string_view text, size_t at) {
    size_t pos = at + 1;
    while (pos < text.size() && text[pos] != '"')
        pos += text[pos] == '\\' && pos + 1 < text.size() ? 2 : 1;
    if (pos < text.size()) ++pos;
    return pos - at;
}

std::string hintFor(const std::string& message) {
    constexpr std::string_view expected = "Syntax Error: Expected token ";
    if (startsWith(message, expected)) {
        const long kind = std::strtol(message.c_str() + expected.size(), nullptr, 10);
        if (kind < 0 || kind > long(TokenType::EndOfFile)) return {};
        return "expected " + std::string(tokenName(TokenType(kind))) + " (token " +
               std::to_string(kind) + ")";
    }
    if (startsWith(message, "Parser Error: Unexpected token "))
        return "expected a value: a number, a string, true, false, a name, a call or '('";
    if (startsWith(message, "Unknown statement "))
        return "a statement starts with a type, a keyword, '{', or a name followed by '=', '(' "
               "or '++'";
    if (startsWith(message, "Runtime Error: Unknown character "))
        return "no token starts with this character; a comment starts with //";
    if (message == "stoi")
        return "a text that is no integer was read as one here, by arithmetic, '++', an array "
               "index or a built-in";
    if (message == "stod")
        return "a text that is no number was read as one here, by a comparison with a number or "
               "by arithmetic with a float";
    return {};
}

} // namespace

bool colourErrors() {
    const char* noColour = std::getenv("NO_COLOR");
    return isatty(STDERR_FILENO) && !(noColour && *noColour);
}

std::string errorDetails(const ScriptError& error, bool colour) {
    const std::string& message = error.message;
    if (message == "Runtime Error: Out of memory") return {};
    const std::string& path = sourceFile(error.file);
    std::string text;
    // Only a regular file reads the same twice: a pipe or FIFO would wait for a writer.
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !readWholeFile(path, text))
        return {};

    // The offending token where the error has one, else the start of the statement it left.
    size_t at = error.offset < text.size() || error.offset == text.size() ? size_t(error.offset)
                                                                          : std::string::npos;
    size_t width = at == std::string::npos ? 0 : error.width;
    if (width > 0 && at < text.size() && text[at] == '"') width = literalWidth(text, at);

    std::string out;
    const std::string hint = error.hint.empty() ? hintFor(message) : error.hint;
    const char* on = colour ? "\033[1;31m" : "";
    const char* off = colour ? "\033[0m" : "";
    if (at == std::string::npos || at >= text.size()) {
        out = "  in " + path + (at == text.size() && width == 0 ? ", at its end" : "") + "\n";
    } else {
        const size_t lineStart =
            text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
        size_t lineEnd = text.find('\n', at);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        const long physical = 1 + long(std::count(text.begin(), text.begin() + long(at), '\n'));
        std::string source = text.substr(lineStart, lineEnd - lineStart);
        if (!source.empty() && source.back() == '\r') source.pop_back();
        out = "  in " + path + ", line " + std::to_string(physical) + ":\n    " + source + "\n";
        if (width > 0) {
            std::string pad;
            for (size_t i = lineStart; i < at; ++i)
                pad += text[i] == '\t' ? '\t' : ' ';
            const size_t shown = std::min(width, lineEnd - at);
            out += "    " + pad + on + std::string(std::max<size_t>(shown, 1), '^') + off + "\n";
        }
    }
    if (!hint.empty()) out += std::string("  ") + on + hint + off + "\n";
    return out;
}

} // namespace zivorev
