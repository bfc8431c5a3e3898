#include "Report.h"

#include "Utf8.h"

#include <cstdio>
#include <string>

namespace zivorev::check {

namespace {

std::string_view severityWord(Severity s) {
    return s == Severity::Error ? "error" : "warning";
}

// The buffer holds the longest result in use: a two-character prefix, four digits and the
// terminator. With the JSON prefix and 4 digits, byte 0x1b ends in 001b.
std::string hexEscape(const char* prefix, unsigned char c, int digits) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%s%0*x", prefix, digits, c);
    return buf;
}

// A finding stays on its line: control bytes in a message (a quoted token may hold a newline)
// are shown escaped.
std::string oneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the control test
        // below; the cast lets UTF-8 text through unchanged.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n')
            out += "\\n";
        else if (c < 0x20 || c == 0x7f)
            out += hexEscape("\\x", c, 2);
        else
            out += ch;
    }
    return out;
}

// JSON text is UTF-8, and scripts are bytes: a byte that is no part of a UTF-8 character (the
// lexer reports the first byte of a letter it does not take) is shown as the text \xNN.
std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            if (const size_t n = zivorev::utf8Length(text, i)) {
                out.append(text, i, n);
                i += n - 1;
            } else {
                out += hexEscape("\\\\x", c, 2);
            }
            continue;
        }
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (c < 0x20 || c == 0x7f)
                out += hexEscape("\\u", c, 4);
            else
                out += ch;
        }
    }
    return out + "\"";
}

} // namespace

void writeText(std::ostream& out, const std::vector<Finding>& findings) {
    for (const Finding& f : findings) {
        out << oneLine(f.file) << ':' << f.line;
        if (f.column > 0) out << ':' << f.column;
        out << ": " << severityWord(f.severity) << ' ' << f.code << ": " << oneLine(f.message)
            << '\n';
    }
}

void writeJson(std::ostream& out, const std::vector<Finding>& findings) {
    out << '[';
    const char* separator = "\n";
    for (const Finding& f : findings) {
        out << separator << "  {\"file\": " << jsonString(f.file) << ", \"line\": " << f.line;
        if (f.column > 0) out << ", \"column\": " << f.column;
        out << ", \"severity\": \"" << severityWord(f.severity) << "\", \"code\": \"" << f.code
            << "\", \"message\": " << jsonString(f.message) << '}';
        separator = ",\n";
    }
    out << (findings.empty() ? "]\n" : "\n]\n");
}

} // namespace zivorev::check
