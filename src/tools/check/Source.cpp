#include "Source.h"

#include "FileRead.h"
#include "Parser.h"
#include "runtime/Error.h"
#include "runtime/Sandbox.h"
#include "runtime/Value.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace zivorev::check {

namespace {

// The interpreter's parser is driven through its public statement entry; where its cursor stands
// is read here only.
bool atEnd(const Parser& parser) {
    return parser.pos >= parser.tokens.size() ||
           parser.tokens[parser.pos].type == TokenType::EndOfFile;
}

int32_t cursorLine(const Parser& parser) {
    if (parser.tokens.empty()) return 1;
    const size_t at = parser.pos < parser.tokens.size() ? parser.pos : parser.tokens.size() - 1;
    return parser.tokens[at].line;
}

// The line a message ends with ("... line 12", "... at line 12"), or `fallback`.
int32_t messageLine(const std::string& message, int32_t fallback) {
    size_t end = message.size();
    size_t start = end;
    while (start > 0 && message[start - 1] >= '0' && message[start - 1] <= '9')
        --start;
    if (start == end || end - start > 9 || start < 5 || message.compare(start - 5, 5, "line ") != 0)
        return fallback;
    return int32_t(std::strtol(message.c_str() + start, nullptr, 10));
}

// The path without its "." steps, for showing: an include next to a bare file name is looked up
// as "./name". ".." steps stay, since a symbolic link makes them mean something else.
std::string tidy(std::string path) {
    for (size_t at; (at = path.find("/./")) != std::string::npos;)
        path.erase(at, 2);
    while (path.size() > 2 && path.compare(0, 2, "./") == 0)
        path.erase(0, 2);
    return path;
}

struct Failure {
    std::string message;
};

const std::string outOfMemory = "Runtime Error: Out of memory";

// Statements are found by their offset in the text, which a text's longest length keeps in 32 bits.
static_assert(StrRep::maxSize <= UINT32_MAX);

struct OpenFile {
    int fd;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads an included file, which must be a regular file: opening a pipe waits for a writer, and
// reading a pipe or a device waits for data, perhaps for ever. The type is tested before the open
// and again on what was opened, which is opened without waiting in case it was swapped between.
// Throws std::bad_alloc past readLimit(), as readWholeFile does.
std::optional<Unread> readRegularFile(const std::string& path, std::string& text) {
    if (path.find('\0') != std::string::npos || !fileAllowed(path)) return Unread::Missing;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return Unread::Missing;
    if (!S_ISREG(st.st_mode)) return Unread::NotRegular;
    const OpenFile file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) return Unread::Missing;
    if (::fstat(file.fd, &st) != 0 || S_ISDIR(st.st_mode)) return Unread::Missing;
    if (!S_ISREG(st.st_mode)) return Unread::NotRegular;
    const size_t limit = readLimit();
    if (uint64_t(st.st_size) > limit) readTooLarge();
    text.assign(size_t(st.st_size), '\0');
    size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            // It grew while read: on to its end, within the bound.
            if (text.size() == limit) readTooLarge();
            text.resize(text.size() + std::min<size_t>(limit - text.size(), 1 << 16));
        }
        const ssize_t n = ::read(file.fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    text.resize(got);
    return std::nullopt;
}

// Where `token`, the first of a statement, starts in the text it was lexed from.
uint32_t offsetIn(const std::string& text, const Token& token) {
    const size_t at = size_t(token.text.data() - text.data());
    return uint32_t(token.type == TokenType::StringLiteral ? at - 1 : at); // the opening quote
}

// Runs `step`, turning anything it throws into the message the interpreter would print.
template <class Step> std::optional<Failure> attempt(Step&& step) {
    try {
        step();
    } catch (const RuntimeError& e) {
        return Failure{e.message()};
    } catch (const std::bad_alloc&) {
        return Failure{outOfMemory};
    } catch (const std::exception& e) {
        return Failure{e.what()};
    }
    return std::nullopt;
}

} // namespace

std::string canonicalPath(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::optional<Source> loadSource(const std::string& path, const std::string& currentFile,
                                 bool included, std::vector<Finding>& findings, Unread& why) {
    Source source{tidy(path), currentFile, {}, {}, {}, {}, false};
    auto report = [&](const Failure& failure, int32_t fallbackLine) {
        const bool memory = failure.message == outOfMemory;
        findings.push_back(
            {source.path, memory ? fallbackLine : messageLine(failure.message, fallbackLine),
             Severity::Error, memory ? code::outOfMemory : code::syntax, failure.message});
    };

    std::optional<Unread> unread;
    if (auto failure = attempt([&] {
            std::string text;
            if (included)
                unread = readRegularFile(path, text);
            else if (!readWholeFile(path, text))
                unread = Unread::Missing;
            source.text = std::make_shared<const std::string>(std::move(text));
        })) {
        report(*failure, 1);
        return source;
    }
    if (unread) {
        why = *unread;
        return std::nullopt;
    }

    // The whole text is checked for lexical errors first, as the interpreter does; then it is
    // parsed one top-level statement at a time, each statement's tokens let go of once parsed.
    std::unique_ptr<Lexer> lexer;
    if (auto failure = attempt([&] {
            lexer = std::make_unique<Lexer>(*source.text);
            lexer->check();
        })) {
        report(*failure, lexer ? lexer->currentLine() : 1);
        return source;
    }
    source.lexed = lexer->sharedText();
    Context context;
    std::optional<Parser> parser;
    if (auto failure = attempt([&] {
            parser.emplace(std::move(lexer), context);
            parser->currentFile = currentFile;
            parser->isIncluded = included;
            parser->includeHook = [](std::string, Context&, std::string) {};
            while (!atEnd(*parser)) {
                source.statements.push_back(offsetIn(*source.lexed, parser->tokens[parser->pos]));
                parser->statement();
                parser->tokens.erase(parser->tokens.begin(),
                                     parser->tokens.begin() + std::ptrdiff_t(parser->pos));
                parser->pos = 0;
            }
        })) {
        report(*failure, parser ? cursorLine(*parser) : 1);
        source.statements = {};
        return source;
    }
    source.parsed = true;
    return source;
}

} // namespace zivorev::check
