#include "Session.h"

#include "Entry.h"
#include "FileRead.h"
#include "Include.h"
#include "Parser.h"
#include "ScopeView.h"
#include "functions/Output.h"
#include "runtime/Error.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

namespace zivorev::repl {

namespace {

constexpr const char* helpText[] = {
    "Statements run as in a script, one entry at a time, in one global scope.",
    "An entry goes on over several lines until its brackets close and it ends with ; or }.",
    "After an if, a line starting with else goes on with it; an empty line runs it.",
    "A bare expression, without ;, shows its value and its type.",
    "  .help    this text",
    "  .vars    the global variables and arrays",
    "  .funcs   the functions defined so far",
    "  .quit    leave (so does the end of input)",
};

std::string trimmed(std::string_view text) {
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return {};
    const size_t end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(start, end - start + 1));
}

// The session's number for line `entryLine` of an entry whose first line follows line `offset`.
// Line numbers are 32-bit throughout the interpreter: past the largest, every line gets that one.
int32_t sessionLine(int64_t entryLine, int32_t offset) {
    return int32_t(std::min<int64_t>(entryLine + offset, INT32_MAX));
}

// A lexical error names the line within the entry; the session counts lines from its start.
std::string shiftLine(const std::string& message, int32_t offset) {
    size_t digits = message.size();
    while (digits > 0 && message[digits - 1] >= '0' && message[digits - 1] <= '9')
        --digits;
    if (digits == message.size() || digits < 5 || message.compare(digits - 5, 5, "line ") != 0)
        return message;
    return message.substr(0, digits) +
           std::to_string(sessionLine(std::stoll(message.substr(digits)), offset));
}

} // namespace

void Session::run() {
    beginMainScript("");
    if (interactive) writeLine("zivorev-repl: .help lists the commands, .quit leaves");
    // An entry is bounded as a script's text is: input that never ends a line, or an entry that
    // never ends, stops there instead of taking all memory.
    const size_t limit = readLimit();
    std::string text;
    EntryScanner scanner;
    int32_t firstLine = nextLine;
    std::string carried; // a line read ahead, not yet part of any entry
    bool haveCarried = false;
    for (;;) {
        if (haveCarried) {
            reserveWithin(text, carried.size(), limit);
            text += carried;
            haveCarried = false;
        } else if (!reader.read(text.empty() ? "vok> " : "...> ", text, limit - 1)) {
            // What is left at the end runs as it is: an unfinished entry gets the parser's error.
            if (!trimmed(text).empty())
                execute(text, scanner.kind() == EntryKind::Expression, firstLine);
            return;
        }
        reserveWithin(text, 1, limit);
        text += '\n';
        if (nextLine < INT32_MAX) ++nextLine;
        scanner.update(text);
        const EntryKind kind = scanner.kind();
        if (kind == EntryKind::Unfinished) continue;
        if (kind == EntryKind::Command) {
            if (!command(trimmed(text))) return;
        } else if (kind == EntryKind::Statements && scanner.awaitsElse()) {
            // An if may go on with an else on the next line; any other line runs it.
            carried.clear();
            haveCarried = reader.read("...> ", carried, limit - 1);
            if (haveCarried && startsWithElse(carried)) continue;
            execute(text, false, firstLine);
            if (!haveCarried) return;
        } else if (kind != EntryKind::Empty) {
            execute(text, kind == EntryKind::Expression, firstLine);
        }
        text.clear();
        scanner.clear();
        firstLine = nextLine;
    }
}

bool Session::command(std::string_view text) {
    if (text == ".quit" || text == ".exit") return false;
    if (text == ".help") {
        for (const char* line : helpText)
            writeLine(line);
        writeLine(lineEditing() ? "Line editing and history: on (libedit)"
                                : "Line editing and history: not built in");
    } else if (text == ".vars") {
        for (const std::string& line : describeVariables(global))
            writeLine(line);
    } else if (text == ".funcs") {
        for (const std::string& line : describeFunctions(global))
            writeLine(line);
    } else {
        report("Unknown command " + std::string(text) + " (.help lists the commands)", 0, 0);
    }
    return true;
}

void Session::execute(const std::string& text, bool expression, int32_t firstLine) {
    const int32_t offset = firstLine - 1;
    TokenList tokens;
    {
        Lexer lexer(text);
        try {
            tokens = lexer.tokenize();
        } catch (const std::exception& e) {
            report(shiftLine(errorMessage(e), offset), sessionLine(lexer.currentLine(), offset), 0);
            return;
        }
    }
    for (Token& t : tokens.tokens)
        t.line = sessionLine(t.line, offset);
    try {
        if (expression) {
            const Shown shown = evaluate(std::move(tokens), global);
            writeLine(shown.text + " (" + shown.type + ")");
        } else {
            Parser parser(std::move(tokens), global);
            parser.run();
        }
    } catch (const OutputClosed&) {
        throw;
    } catch (const ScriptError& e) {
        report(e.message, e.line, e.file);
    } catch (const std::bad_alloc&) {
        report("Runtime Error: Out of memory", firstLine, 0);
    } catch (const std::exception& e) {
        report(errorMessage(e), firstLine, 0);
    }
}

// The message as the interpreter would print it, then where it happened.
void Session::report(const std::string& message, int32_t line, uint32_t file) {
    std::string text = message + "\n";
    if (line > 0) {
        text += "  at line " + std::to_string(line);
        if (file != 0) text += " of " + sourceFile(file);
        text += "\n";
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace zivorev::repl
