#include "Input.h"

#include "runtime/Sandbox.h"

#include <cstdio>
#include <cstdlib>

namespace zivorev {

namespace {

// Reads one line (without its newline) from `f`; false at end of input or on a read error.
bool readLine(std::FILE* f, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::getc(f)) != EOF) {
        any = true;
        if (c == '\n') return true;
        line.push_back(char(c));
    }
    return any && !std::ferror(f);
}

} // namespace

Value InputNode::eval(Context&) {
    std::string line;
    readLine(stdin, line);
    return Value(Type::String, line);
}

void InputNode::dump(std::ostream& out, int indent) const {
    dumpIndent(out, indent);
    out << "InputNode\n";
}

std::string readFirstMeaningfulLine(const std::string& path) {
    // A name with a zero byte cannot name a file; opening its prefix would read the wrong one.
    if (path.find('\0') != std::string::npos || !fileAllowed(path)) return std::string();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::string();
    std::string line;
    std::string found;
    while (readLine(f, line)) {
        if (!line.empty() && line[0] != '#') {
            found = std::move(line);
            break;
        }
    }
    std::fclose(f);
    return found;
}

} // namespace zivorev
