#include "Source.h"

#include "Include.h"
#include "Parser.h"
#include "runtime/Error.h"

#include <climits>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace zivorev::check {

namespace {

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

int32_t messageLine(const std::string& message, int32_t fallback) {
    size_t end = message.size();
    size_t start = end;
    while (start > 0 && message[start - 1] >= '0' && message[start - 1] <= '9')
        --start;
    if (start == end || end - start > 9 || start < 5 || message.compare(start - 5, 5, "line ") != 0)
        return fallback;
    return int32_t(std::strtol(message.c_str() + start, nullptr, 10));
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
                                 bool included, std::vector<Finding>& findings) {
    std::string text;
    if (!readWholeFile(path, text)) return std::nullopt;
    Source source{tidy(path), currentFile, {}, false};
    auto report = [&](const Failure& failure, int32_t fallbackLine) {
        findings.push_back({source.path, messageLine(failure.message, fallbackLine),
                            Severity::Error, code::syntax, failure.message});
    };

    std::optional<Lexer> lexer;
    lexer.emplace(std::move(text));
    if (auto failure = attempt([&] { source.tokens = lexer->tokenize(); })) {
        report(*failure, lexer->currentLine());
        return source;
    }

    Parser parser(source.tokens);
    parser.currentFile = currentFile;
    parser.isIncluded = included;
    parser.includeHook = [](std::string, Context&, std::string) {};
    parser.onFunction = [](const syntax::FuncDefNode&) {};
    if (auto failure = attempt([&] {
            while (!parser.atEnd())
                parser.statement();
        })) {
        report(*failure, parser.current().line);
        return source;
    }
    source.parsed = true;
    return source;
}

} // namespace zivorev::check
