#include "Program.h"

#include "Include.h"
#include "Parser.h"
#include "Walker.h"

#include <algorithm>

namespace zivorev::check {

namespace {

// The interpreter stops an include chain this deep.
constexpr size_t maxIncludeDepth = 200;

} // namespace

Source* SourceCache::get(const std::string& path, const std::string& currentFile, bool included,
                         Unread* why) {
    const std::string canonical = canonicalPath(path);
    if (auto found = byCanonical.find(canonical); found != byCanonical.end())
        return found->second.get();
    if (auto found = unreadable.find(canonical); found != unreadable.end()) {
        if (why) *why = found->second;
        return nullptr;
    }
    Unread reason = Unread::Missing;
    std::optional<Source> loaded = loadSource(path, currentFile, included, findings, reason);
    if (!loaded) {
        unreadable.emplace(canonical, reason);
        if (why) *why = reason;
        return nullptr;
    }
    auto& slot = byCanonical[canonical];
    slot = std::make_unique<Source>(std::move(*loaded));
    return slot.get();
}

void Program::report(const Source& file, int32_t line, std::string_view code, std::string message,
                     Severity severity) {
    findings->push_back({file.path, line, severity, code, std::move(message)});
}

void Program::gather(std::vector<Finding>& out) {
    phase = Phase::Gather;
    findings = &out;
    walkFrom(root, false);
}

void Program::check(std::vector<Finding>& out) {
    phase = Phase::Check;
    findings = &out;
    defined.clear();
    calls.clear();
    walkFrom(root, false);
}

void Program::walkFrom(Source& file, bool included) {
    visited.clear();
    chain.assign(1, canonicalPath(file.path));
    visited.insert(chain.front());
    if (!file.parsed || !walk(file, included)) complete = false;
}

// Walks `file` one top-level statement at a time, each lexed again from the bytes as read, so that
// only the tokens of the statement at hand are held, however long the file. The tokens are made to
// view the text the file was lexed into when it was loaded, which lasts the whole run. False when
// the walk met something it does not follow, or memory ran out.
bool Program::walk(Source& file, bool included) {
    const std::string& text = *file.text;
    int32_t line = 1; // where the statement's slice of the text starts
    for (size_t i = 0; i < file.statements.size(); ++i) {
        // The first slice starts with the file, and with a "#!" line where there is one.
        const size_t start = i == 0 ? 0 : file.statements[i];
        const size_t end = i + 1 < file.statements.size() ? file.statements[i + 1] : text.size();
        int32_t at = line; // the statement's, for a report
        try {
            TokenList slice = Lexer(text.substr(start, end - start)).tokenize();
            const char* const from = slice.text->data();
            const char* const to = file.lexed->data() + start;
            const int32_t lines = slice.tokens.back().line - 1; // those the slice spans
            for (Token& t : slice.tokens) {
                if (t.text.data())
                    t.text = std::string_view(to + (t.text.data() - from), t.text.size());
                t.line += line - 1;
            }
            line += lines;
            at = slice.tokens.front().line;
            file.tokens.text = file.lexed;
            file.tokens.tokens = std::move(slice.tokens);
            const bool followed = Walker(*this, file, included).run();
            file.tokens = {};
            if (!followed) return false;
        } catch (const std::bad_alloc&) {
            file.tokens = {};
            report(file, at, code::outOfMemory,
                   "Out of memory: the rest of this file could not be checked", Severity::Error);
            return false;
        }
    }
    return true;
}

// Resolves the include as the interpreter does: next to the including file first, then as
// written. A file already walked in this phase adds nothing new the second time.
void Program::include(const Source& from, std::string_view nameView, int32_t line) {
    const std::string name(nameView);
    const std::string candidate = getDirectory(from.currentFile) + name;
    std::string opened = candidate;
    Unread why = Unread::Missing;
    Source* file = cache.get(candidate, candidate, true, &why);
    if (!file && why == Unread::Missing) {
        opened = name;
        file = cache.get(name, candidate, true, &why);
    }
    const bool gathering = phase == Phase::Gather;
    if (gathering && (!file || !file->parsed)) complete = false;
    if (!file) {
        if (!gathering) return;
        if (why == Unread::NotRegular)
            report(from, line, code::includeNotRegular,
                   "'" + name + "' is no regular file but a pipe or a device: it is not read, so " +
                       "what it would include is not checked");
        else
            report(from, line, code::includeMissing,
                   "Include Error: File '" + name + "' not found.", Severity::Error);
        return;
    }
    const std::string canonical = canonicalPath(opened);
    if (std::find(chain.begin(), chain.end(), canonical) != chain.end()) {
        complete = false;
        if (gathering)
            report(from, line, code::includeCycle,
                   "Include Error: File '" + name + "' includes itself.", Severity::Error);
        return;
    }
    if (chain.size() > maxIncludeDepth) {
        complete = false;
        if (gathering)
            report(from, line, code::includeCycle,
                   "Include Error: Include depth limit exceeded at '" + name + "'.",
                   Severity::Error);
        return;
    }
    reached.insert(canonical);
    if (!visited.insert(canonical).second || !file->parsed) return;
    chain.push_back(canonical);
    if (!walk(*file, true)) complete = false;
    chain.pop_back();
}

} // namespace zivorev::check
