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

// The most of a source line an error report shows, and of that the most before the offending
// token: a generated script can hold megabytes on one line.
constexpr size_t excerptWidth = 160;
constexpr size_t excerptBefore = 80;

bool continuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The source line that holds `at`, indented, and under it a caret under the `width` bytes from
// `at` when `width` is not 0. A line longer than excerptWidth is cut to a window around `at`,
// never inside a UTF-8 sequence, with "..." where it was cut.
std::string excerpt(const std::string& text, size_t at, size_t width, const char* on,
                    const char* off) {
    const size_t lineStart =
        text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    size_t lineEnd = text.find('\n', at);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    if (lineEnd > at && text[lineEnd - 1] == '\r') --lineEnd;
    size_t from = lineStart, to = lineEnd;
    if (to - from > excerptWidth) {
        // What the line's end leaves of the window goes before the token.
        from = at - std::min(at - lineStart, excerptBefore);
        to = std::min(lineEnd, from + excerptWidth);
        from = std::max(lineStart, std::min(from, to - excerptWidth));
        while (from > lineStart && from < at && continuationByte(text[from]))
            ++from;
        while (to < lineEnd && to > at + 1 && continuationByte(text[to]))
            --to;
    }
    const std::string_view cutBefore = from > lineStart ? "..." : "";
    const std::string_view cutAfter = to < lineEnd ? "..." : "";
    std::string out = "    ";
    out.append(cutBefore).append(text, from, to - from).append(cutAfter) += '\n';
    if (width > 0) {
        out += "    ";
        out.append(cutBefore.size(), ' ');
        for (size_t i = from; i < at; ++i)
            out += text[i] == '\t' ? '\t' : ' ';
        const size_t shown = std::min(width, to > at ? to - at : 0);
        out.append(on).append(std::max<size_t>(shown, 1), '^').append(off) += '\n';
    }
    return out;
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
    return errorDetailsIn(error, path, text, colour);
}

std::string errorDetailsIn(const ScriptError& error, const std::string& path,
                           const std::string& text, bool colour) {
    const std::string& message = error.message;
    if (message == "Runtime Error: Out of memory") return {};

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
        const long physical = 1 + long(std::count(text.begin(), text.begin() + long(at), '\n'));
        out = "  in " + path + ", line " + std::to_string(physical) + ":\n" +
              excerpt(text, at, width, on, off);
    }
    if (!hint.empty()) out += std::string("  ") + on + hint + off + "\n";
    return out;
}

} // namespace zivorev
