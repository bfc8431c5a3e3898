#include "Source.h"

#include "Gathered.h"
#include "StatementReader.h"
#include "Walker.h"

#include "ErrorReport.h"
#include "FileRead.h"
#include "Include.h"
#include "runtime/Error.h"
#include "runtime/SyntaxTree.h"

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

struct Failure {
    std::string message;
    // Of a PlacedError: where in the text, and what the parser knew of the cause.
    uint64_t offset = noOffset;
    uint32_t width = 0;
    ErrorContext context = {};
};

const std::string outOfMemory = "Runtime Error: Out of memory";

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
    if (path.find('\0') != std::string::npos) return Unread::Missing;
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

// Runs `step`, turning anything it throws into the message the interpreter would print.
template <class Step> std::optional<Failure> attempt(Step&& step) {
    try {
        step();
    } catch (const PlacedError& e) {
        return Failure{e.message(), e.offset, e.width, e.context};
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

int32_t messageLine(const std::string& message, int32_t fallback) {
    size_t end = message.size();
    size_t start = end;
    while (start > 0 && message[start - 1] >= '0' && message[start - 1] <= '9')
        --start;
    if (start == end || end - start > 9 || start < 5 || message.compare(start - 5, 5, "line ") != 0)
        return fallback;
    return int32_t(std::strtol(message.c_str() + start, nullptr, 10));
}

Finding syntaxFinding(std::string file, const std::string& message, int32_t fallbackLine,
                      uint64_t offset, uint32_t width, const ErrorContext& context,
                      const std::string& text) {
    Finding finding{std::move(file), messageLine(message, fallbackLine), Severity::Error,
                    code::syntax, message};
    const ErrorPlace place = placeError(message, offset, width, {}, context, text, false);
    if (!place.hint.empty()) finding.message += ": " + place.hint;
    if (place.at != noOffset) {
        const syntax::LineIndex::Position p = syntax::LineIndex(text).at(place.at);
        finding.line = int32_t(p.line);
        finding.column = int32_t(p.column);
    }
    return finding;
}

syntax::LineIndex::Position Source::position(uint64_t at) const {
    if (!lines) lines = std::make_shared<const syntax::LineIndex>(text);
    return lines->at(std::min<uint64_t>(at, text.size()));
}

std::string tidy(std::string path) {
    for (size_t at; (at = path.find("/./")) != std::string::npos;)
        path.erase(at, 2);
    while (path.size() > 2 && path.compare(0, 2, "./") == 0)
        path.erase(0, 2);
    return path;
}

std::string canonicalPath(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::optional<Source> loadSource(const std::string& path, const std::string& currentFile,
                                 bool included, std::vector<Finding>& findings, Unread& why,
                                 const Sandbox& sandbox) {
    Source source{tidy(path), currentFile, {}, false, {}, {}};
    auto report = [&](const Failure& failure, int32_t fallbackLine) {
        const bool memory = failure.message == outOfMemory;
        if (memory)
            findings.push_back(
                {source.path, fallbackLine, Severity::Error, code::outOfMemory, failure.message});
        else
            findings.push_back(syntaxFinding(source.path, failure.message, fallbackLine,
                                             failure.offset, failure.width, failure.context,
                                             source.text));
    };

    std::optional<Unread> unread;
    if (auto failure = attempt([&] {
            if (!sandbox.fileAllowed(path))
                unread = Unread::Missing;
            else if (included)
                unread = readRegularFile(path, source.text);
            else if (!readWholeFile(path, source.text))
                unread = Unread::Missing;
        })) {
        report(*failure, 1);
        return source;
    }
    if (unread) {
        why = *unread;
        return std::nullopt;
    }

    // The text is lexed as it is parsed. The interpreter looks for lexical errors in the whole text
    // before it parses any of it, so after a failed parse a scan of the whole text tells which
    // error it would report.
    // The same parse gathers what the file declares and defines.
    std::optional<StatementReader> reader;
    std::shared_ptr<Gathered> gathered;
    std::optional<Failure> parseFailure = attempt([&] {
        gathered = std::make_shared<Gathered>();
        reader.emplace(std::make_unique<Lexer>(source.text), currentFile, included);
        Walker gathering(*gathered, *reader);
        while (syntax::NodePtr node = reader->next())
            gathering.gather(*node);
    });
    if (!parseFailure) {
        source.parsed = true;
        source.gathered = std::move(gathered);
        return source;
    }
    const int32_t parseLine = reader ? reader->current().line : 1;
    reader.reset();
    gathered.reset();
    if (parseFailure->message == outOfMemory) {
        report(*parseFailure, parseLine);
        return source;
    }
    std::optional<Failure> lexFailure;
    std::optional<Lexer> lexer;
    if (auto failure = attempt([&] {
            lexer.emplace(source.text);
            lexFailure = attempt([&] { lexer->check(); });
        }))
        lexFailure = failure;
    if (lexFailure)
        report(*lexFailure, lexer ? lexer->currentLine() : 1);
    else
        report(*parseFailure, parseLine);
    return source;
}

} // namespace zivorev::check
