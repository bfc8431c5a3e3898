#include "Session.h"

#include "Entry.h"
#include "ErrorReport.h"
#include "FileRead.h"
#include "Include.h"
#include "ScopeView.h"
#include "functions/Output.h"
#include "runtime/Error.h"
#include "runtime/Interrupt.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zivorev::repl {

namespace {

constexpr const char* helpText[] = {
    "Statements run as in a script, one entry at a time, in one global scope.",
    "An entry goes on over several lines until its brackets close and it ends with ; or }.",
    "After an if, a line starting with else goes on with it; an empty line runs it.",
    "A bare expression, with or without ;, shows its value and its type.",
    "Ctrl-C stops a running entry, or drops the line being typed; Ctrl-D leaves.",
    "  .help    this text",
    "  .vars    the global variables and arrays",
    "  .funcs   the functions defined so far",
    "  .load F  run the script F here, as the interpreter would",
    "  .quit    leave (so does the end of input)",
};

std::string trimmed(std::string_view text) {
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return {};
    const size_t end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(start, end - start + 1));
}

// The keywords and built-ins, for completion.
constexpr const char* languageWords[] = {
    "array",     "bool",   "else",    "false", "float", "for",      "get",          "global",
    "http_get",  "if",     "include", "input", "int",   "json_get", "print",        "random",
    "read_file", "return", "round",   "set",   "size",  "string",   "str_contains", "str_to_int",
    "true",      "using",  "void",    "vok",   "while",
};

bool isTypeWord(TokenType t) {
    return t == TokenType::KwInt || t == TokenType::KwFloat || t == TokenType::KwString ||
           t == TokenType::KwBool || t == TokenType::KwVoid;
}

// Whether the tokens hold a function definition, whose code keeps pointing into this entry.
bool definesFunction(const std::vector<Token>& tokens) {
    for (size_t i = 0; i + 2 < tokens.size(); ++i)
        if (isTypeWord(tokens[i].type) && tokens[i + 1].type == TokenType::Identifier &&
            tokens[i + 2].type == TokenType::LParen)
            return true;
    return false;
}

} // namespace

Session::Session(bool interactive, const Sandbox& sandbox)
    : interactive(interactive), interpreter(sandbox) {
    interpreter.interruptible = interactive;
    interpreter.files.beginMainScript("");
    entryFile = interpreter.files.add("");
}

bool Session::runScript(const std::string& path) {
    interpreter.files.beginMainScript(path);
    entryFile = interpreter.files.add("");
    kept.clear();
    return run(path, 0);
}

void Session::load(const std::string& path) {
    run(path, interpreter.files.add(path));
}

// Runs `work`, reporting the error that ends it as the interpreter would; the session goes on.
void Session::reporting(const std::function<void()>& work) {
    try {
        work();
    } catch (const OutputClosed&) {
        throw;
    } catch (const ScriptError& e) {
        report(e);
    } catch (const std::bad_alloc&) {
        report("Runtime Error: Out of memory");
    } catch (const std::exception& e) {
        report(errorMessage(e));
    }
}

// As the interpreter runs a script: the whole file is checked for lexical errors first.
bool Session::run(const std::string& path, uint32_t fileId) {
    bool read = true;
    reporting([&] {
        std::string text;
        if (!interpreter.sandbox.fileAllowed(path) || !readWholeFile(path, text)) {
            report("Error: Could not open file " + path);
            read = false;
            return;
        }
        auto lexer = std::make_unique<Lexer>(std::move(text));
        try {
            lexer->check();
        } catch (const std::exception& e) {
            rethrowAt(e, lexer->currentLine(), fileId);
        }
        interpreter.run(std::move(lexer), path, fileId);
    });
    return read;
}

std::vector<std::string> Session::words() {
    std::vector<std::string> out = globalNames(interpreter);
    out.insert(out.end(), std::begin(languageWords), std::end(languageWords));
    return out;
}

void Session::run(LineReader& reader) {
    if (interactive)
        writeLine("zivorev-repl: .help lists the commands, .quit leaves, Ctrl-C stops an entry");
    // An entry is bounded as a script's text is: input that never ends a line, or an entry that
    // never ends, stops there instead of taking all memory.
    const size_t limit = readLimit();
    std::string text;
    EntryScanner scanner;
    std::string carried; // a line read ahead, not yet part of any entry
    bool haveCarried = false;
    const auto drop = [&] {
        text.clear();
        scanner.clear();
    };
    for (;;) {
        if (haveCarried) {
            reserveWithin(text, carried.size(), limit);
            text += carried;
            haveCarried = false;
        } else {
            // A Ctrl-C that came while nothing could take it is not kept for the next entry.
            interruptRequested = 0;
            const ReadResult got = reader.read(text.empty() ? "vok> " : "...> ", text, limit - 1);
            if (got == ReadResult::Interrupted) {
                drop();
                continue;
            }
            if (got == ReadResult::End) {
                // What is left at the end runs as it is: an unfinished entry gets the parser's
                // error.
                if (!trimmed(text).empty()) execute(text, scanner.kind() == EntryKind::Expression);
                return;
            }
        }
        reserveWithin(text, 1, limit);
        text += '\n';
        scanner.update(text);
        const EntryKind kind = scanner.kind();
        if (kind == EntryKind::Unfinished) continue;
        if (kind == EntryKind::Command) {
            if (!command(trimmed(text))) return;
        } else if (kind == EntryKind::Statements && scanner.awaitsElse()) {
            // An if may go on with an else on the next line; any other line runs it.
            carried.clear();
            const ReadResult got = reader.read("...> ", carried, limit - 1);
            if (got == ReadResult::Interrupted) {
                drop();
                continue;
            }
            haveCarried = got == ReadResult::Line;
            if (haveCarried && startsWithElse(carried)) continue;
            execute(text, false);
            if (!haveCarried) return;
        } else if (kind != EntryKind::Empty) {
            execute(text, kind == EntryKind::Expression);
        }
        drop();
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
        for (const std::string& line : describeVariables(interpreter))
            writeLine(line);
    } else if (text == ".funcs") {
        for (const std::string& line : describeFunctions(interpreter))
            writeLine(line);
    } else if (text.substr(0, 6) == ".load " || text == ".load") {
        const std::string path = trimmed(text.substr(5));
        if (path.empty())
            report("Usage: .load FILE");
        else
            load(path);
    } else {
        report("Unknown command " + std::string(text) + " (.help lists the commands)");
    }
    return true;
}

void Session::execute(const std::string& text, bool expression) {
    current = text;
    ++entries;
    uint32_t fileId = entryFile;
    reporting([&] {
        TokenList tokens;
        {
            Lexer lexer(text);
            try {
                tokens = lexer.tokenize();
            } catch (const std::exception& e) {
                rethrowAt(e, lexer.currentLine(), fileId);
            }
        }
        // A function keeps its places in the entry that defined it, for reports of its errors
        // from later entries.
        if (definesFunction(tokens.tokens)) {
            fileId = interpreter.files.add("entry " + std::to_string(entries));
            kept.emplace_back(fileId, text);
        }
        if (expression) {
            if (const std::optional<Shown> shown = evaluate(tokens, interpreter, fileId)) {
                if (shown->type != "void") writeLine(shown->text + " (" + shown->type + ")");
                return;
            }
        }
        interpreter.run(std::move(tokens), fileId);
    });
}

// As the interpreter reports an error: the message, where it happened, and the source line with
// a caret and a hint. An entry is named by its number when it is not the one just run.
void Session::report(const ScriptError& error) {
    failed = true;
    // Ctrl-C while an entry runs leaves the terminal's "^C" where the cursor was.
    std::string out = interactive && error.message == interruptMessage ? "\n" : "";
    out += error.message + "\n";
    if (error.line > 0) {
        const std::string* text = nullptr;
        std::string name;
        if (error.file == entryFile) {
            text = &current;
            name = "this entry";
        } else {
            for (const auto& [id, entry] : kept)
                if (id == error.file) {
                    text = &entry;
                    name = interpreter.files.path(id);
                }
        }
        std::string details;
        try { // none when memory is short
            details = text ? errorDetailsIn(error, name, *text, colourErrors())
                           : errorDetails(error, interpreter.files, colourErrors());
        } catch (...) {
        }
        // The details begin with the place; without them, the line the message was raised on.
        if (details.empty()) {
            out += "  at line " + std::to_string(error.line);
            if (error.file != entryFile && error.file != 0)
                out += " of " + printable(interpreter.files.path(error.file));
            out += "\n";
        }
        out += details;
    }
    if (error.message == interruptMessage)
        out += "  stopped by Ctrl-C; what ran before it is kept\n";
    std::fflush(stdout);
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

void Session::report(const std::string& message) {
    failed = true;
    std::fflush(stdout);
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace zivorev::repl
