#include "Source.h"

#include "Gathered.h"
#include "StatementReader.h"
#include "Walker.h"

#include "Include.h"
#include "runtime/Error.h"

#include <climits>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace zivorev::check {

namespace {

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

// Runs `step`, turning anything it throws into the message the interpreter would print.
template <class Step> std::optional<Failure> attempt(Step&& step) {
    try {
        step();
    } catch (const RuntimeError& e) {
        return Failure{e.message()};
    } catch (const std::bad_alloc&) {
        return Failure{"Runtime Error: Out of memory"};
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
                                 bool included, std::vector<Finding>& findings) {
    std::string text;
    if (!readWholeFile(path, text)) return std::nullopt;
    Source source{tidy(path), currentFile, std::move(text), false, {}};
    auto report = [&](const Failure& failure, int32_t fallbackLine) {
        findings.push_back({source.path, messageLine(failure.message, fallbackLine),
                            Severity::Error, code::syntax, failure.message});
    };

    // The text is lexed as it is parsed. The interpreter looks for lexical errors in the whole text
    // before it parses any of it, so after a failed parse a scan of the whole text tells which
    // error it would report.
    // The same parse gathers what the file declares and defines.
    std::optional<StatementReader> reader;
    auto gathered = std::make_shared<Gathered>();
    std::optional<Failure> parseFailure = attempt([&] {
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
    Lexer lexer(source.text);
    if (auto failure = attempt([&] { lexer.check(); }))
        report(*failure, lexer.currentLine());
    else
        report(*parseFailure, parseLine);
    return source;
}

} // namespace zivorev::check
