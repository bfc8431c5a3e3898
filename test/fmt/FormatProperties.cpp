// fmt-properties: checks what the formatter promises on every .vok file below a folder, and that
// the guide's examples are already in its layout.
//
//   fmt-properties ROOT [GUIDE.md...]
//
// For each script, at several indent widths, and for two respacings of it (every gap between
// tokens that holds no comment made one space, or one line break): the formatted text lexes to
// the same tokens with the same texts, keeps every string literal's bytes and every comment in
// order, and formats to itself. A script with a lexical or syntax error must be refused, never
// laid out. Every ```vok example of a guide must come out as it is written.
#include "Driver.h"
#include "FileRead.h"
#include "Format.h"
#include "Lexer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using zivorev::fmt::Outcome;

namespace {

struct Piece {
    zivorev::TokenType type;
    std::string text; // the token's text as the parser sees it
    std::string raw;  // as written
};

struct Scan {
    bool ok = false;
    std::vector<Piece> tokens;
    std::vector<std::string> comments;               // without a trailing carriage return
    std::vector<std::pair<uint64_t, uint64_t>> gaps; // between tokens, from the first byte on
};

uint64_t rawEnd(const std::string& text, const zivorev::Token& t, uint64_t start) {
    if (t.type != zivorev::TokenType::StringLiteral) return start + t.text.size();
    uint64_t p = start + 1;
    while (p < text.size() && text[p] != '"')
        p += text[p] == '\\' && p + 1 < text.size() ? 2 : 1;
    return p < text.size() ? p + 1 : text.size();
}

Scan scan(const std::string& text) {
    Scan s;
    zivorev::Lexer lexer(text);
    zivorev::TokenList list;
    try {
        list = lexer.tokenize();
    } catch (const std::exception&) {
        return s;
    }
    uint64_t at = 0;
    if (text.size() >= 2 && text[0] == '#' && text[1] == '!')
        at = std::min(text.find('\n'), text.size());
    for (const zivorev::Token& t : list.tokens) {
        const uint64_t start = t.type == zivorev::TokenType::EndOfFile
                                   ? text.size()
                                   : zivorev::tokenOffset(t, *list.text);
        s.gaps.emplace_back(at, start);
        for (uint64_t p = at; p < start; ++p) {
            if (text[p] != '/') continue;
            uint64_t e = text.find('\n', p);
            if (e == std::string::npos || e > start) e = start;
            uint64_t v = e;
            while (v > p && text[v - 1] == '\r')
                --v;
            s.comments.push_back(text.substr(p, v - p));
            p = e;
        }
        if (t.type == zivorev::TokenType::EndOfFile) break;
        const uint64_t end = rawEnd(text, t, start);
        s.tokens.push_back({t.type, std::string(t.text), text.substr(start, end - start)});
        at = end;
    }
    s.ok = true;
    return s;
}

// The text with every gap that holds no comment replaced by `filler`.
std::string respaced(const std::string& text, const Scan& s, const std::string& filler) {
    std::string out;
    uint64_t copied = 0;
    for (size_t i = 0; i < s.gaps.size(); ++i) {
        auto [a, b] = s.gaps[i];
        out.append(text, copied, a - copied);
        const std::string_view gap(text.data() + a, b - a);
        const bool edge = i == 0 || i + 1 == s.gaps.size();
        if (gap.find('/') != std::string_view::npos || edge)
            out.append(gap);
        else
            out += filler;
        copied = b;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

struct Checker {
    int failures = 0;
    int formatted = 0;
    int refused = 0;

    void fail(const std::string& where, const std::string& what) {
        ++failures;
        std::cout << "FAIL " << where << ": " << what << "\n";
    }

    // `original`, a text that lexes and parses or not, formatted with `width`.
    void check(const std::string& where, const std::string& original, int width) {
        const Outcome first = zivorev::fmt::formatText(original, {width});
        if (first.status != Outcome::Status::Formatted && first.status != Outcome::Status::Invalid)
            return fail(where, first.message);
        if (first.status == Outcome::Status::Invalid) {
            ++refused;
            if (!first.text.empty()) fail(where, "a refused text has a layout");
            return;
        }
        ++formatted;
        const Scan before = scan(original), after = scan(first.text);
        if (!after.ok) return fail(where, "the formatted text does not lex");
        if (before.tokens.size() != after.tokens.size())
            return fail(where, "token count " + std::to_string(before.tokens.size()) + " became " +
                                   std::to_string(after.tokens.size()));
        for (size_t i = 0; i < before.tokens.size(); ++i) {
            const Piece &x = before.tokens[i], &y = after.tokens[i];
            if (x.type != y.type || x.text != y.text || x.raw != y.raw)
                return fail(where, "token " + std::to_string(i + 1) + " '" + x.raw + "' became '" +
                                       y.raw + "'");
        }
        if (before.comments != after.comments) return fail(where, "the comments changed");
        const Outcome second = zivorev::fmt::formatText(first.text, {width});
        if (second.status != Outcome::Status::Formatted || second.text != first.text) {
            std::ostringstream why;
            why << "formatting twice differs from once; once:\n" << first.text;
            return fail(where, why.str());
        }
    }

    void checkFile(const std::string& path) {
        std::string text;
        if (!zivorev::readWholeFile(path, text)) return;
        for (int width : {4, 2, 1, 8})
            check(path + " (indent " + std::to_string(width) + ")", text, width);
        const Scan s = scan(text);
        if (!s.ok) return;
        check(path + " (one space between tokens)", respaced(text, s, " "), 4);
        check(path + " (a line break between tokens)", respaced(text, s, "\n"), 4);
    }

    // Every ```vok block of a guide (that parses) comes out unchanged; a ```vok-unformatted
    // block comes out as the ```vok block after it.
    void checkGuide(const std::string& path) {
        std::ifstream in(path);
        if (!in) return fail(path, "cannot be read");
        std::string line, body, unformatted;
        bool inside = false, before = false, pending = false;
        int number = 0, start = 0;
        while (std::getline(in, line)) {
            ++number;
            if (!inside) {
                before = line == "```vok-unformatted";
                if (before || line == "```vok" ||
                    (line.rfind("```file:", 0) == 0 && line.size() > 12 &&
                     line.compare(line.size() - 4, 4, ".vok") == 0)) {
                    inside = true;
                    body.clear();
                    start = number;
                }
                continue;
            }
            if (line != "```") {
                body += line + "\n";
                continue;
            }
            inside = false;
            const std::string where = path + ":" + std::to_string(start);
            if (before) {
                unformatted = body;
                pending = true;
                continue;
            }
            const Outcome o = zivorev::fmt::formatText(body, {4});
            if (o.status == Outcome::Status::Formatted && o.text != body)
                fail(where, "the example is not in the formatter's layout; formatted:\n" + o.text);
            if (pending) {
                pending = false;
                const Outcome u = zivorev::fmt::formatText(unformatted, {4});
                if (u.status != Outcome::Status::Formatted || u.text != body)
                    fail(where, "the unformatted example above formats to:\n" + u.text);
            }
        }
        if (pending) fail(path, "a vok-unformatted block has no vok block after it");
    }
};

bool skipped(const fs::path& dir) {
    const std::string name = dir.filename().string();
    return name.rfind("build", 0) == 0 || name == ".git" || name == "node_modules";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: fmt-properties ROOT [GUIDE.md...]\n";
        return 2;
    }
    Checker checker;
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(argv[1], ec), end; it != end; it.increment(ec)) {
        if (ec) break;
        if (it->is_directory() && skipped(it->path())) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && it->path().extension() == ".vok")
            files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    zivorev::runOnLargeStack([&] {
        for (const std::string& f : files)
            checker.checkFile(f);
        for (int i = 2; i < argc; ++i)
            checker.checkGuide(argv[i]);
    });
    std::cout << files.size() << " files: " << checker.formatted << " layouts checked, "
              << checker.refused << " refused, " << checker.failures << " failures\n";
    // A folder without scripts, or one where nothing parses, checks nothing.
    if (checker.formatted == 0 || checker.refused == 0) return 1;
    return checker.failures == 0 ? 0 : 1;
}
