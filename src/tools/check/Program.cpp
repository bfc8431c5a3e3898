#include "Program.h"

#include "Include.h"
#include "Literals.h"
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
    std::optional<Source> loaded =
        loadSource(path, currentFile, included, findings, reason, sandbox);
    if (!loaded) {
        unreadable.emplace(canonical, reason);
        if (why) *why = reason;
        return nullptr;
    }
    auto& slot = byCanonical[canonical];
    slot = std::make_unique<Source>(std::move(*loaded));
    checkLiterals(*slot, findings);
    return slot.get();
}

void Program::report(const Source& file, uint64_t at, std::string_view code, std::string message,
                     Severity severity) {
    const syntax::LineIndex::Position p = file.position(at);
    findings->push_back(
        {file.path, int32_t(p.line), severity, code, std::move(message), int32_t(p.column)});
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
    if (!file.parsed || !Walker(*this, file, included).run()) complete = false;
}

// Resolves the include as the interpreter does: next to the including file first, then as
// written. A file already walked in this phase adds nothing new the second time.
void Program::include(const Source& from, std::string_view nameView, uint64_t at) {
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
            report(from, at, code::includeNotRegular,
                   "'" + name + "' is no regular file but a pipe or a device: it is not read, so " +
                       "what it would include is not checked");
        else
            report(from, at, code::includeMissing, "Include Error: File '" + name + "' not found.",
                   Severity::Error);
        return;
    }
    const std::string canonical = canonicalPath(opened);
    if (std::find(chain.begin(), chain.end(), canonical) != chain.end()) {
        complete = false;
        if (gathering)
            report(from, at, code::includeCycle,
                   "Include Error: File '" + name + "' includes itself.", Severity::Error);
        return;
    }
    if (chain.size() > maxIncludeDepth) {
        complete = false;
        if (gathering)
            report(from, at, code::includeCycle,
                   "Include Error: Include depth limit exceeded at '" + name + "'.",
                   Severity::Error);
        return;
    }
    reached.insert(canonical);
    if (!visited.insert(canonical).second || !file->parsed) return;
    chain.push_back(canonical);
    if (!Walker(*this, *file, true).run()) complete = false;
    chain.pop_back();
}

} // namespace zivorev::check
