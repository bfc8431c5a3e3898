#include "Checker.h"

#include "Program.h"

#include <algorithm>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>

namespace zivorev::check {

namespace {

struct Root {
    Source* source;
    std::string canonical;
    std::unique_ptr<Program> program;
    std::vector<Finding> gathered;
};

// Same place, same code, same message: one finding, however many programs reach it.
void deduplicate(std::vector<Finding>& findings) {
    std::set<std::tuple<std::string, int32_t, int32_t, std::string_view, std::string>> seen;
    std::vector<Finding> unique;
    for (Finding& f : findings)
        if (seen.emplace(f.file, f.line, f.column, f.code, f.message).second)
            unique.push_back(std::move(f));
    findings = std::move(unique);
}

void order(std::vector<Finding>& findings, const std::vector<std::string>& paths) {
    std::unordered_map<std::string, size_t> rank;
    for (const std::string& p : paths)
        rank.emplace(p, rank.size());
    for (const Finding& f : findings)
        rank.emplace(f.file, rank.size());
    std::stable_sort(findings.begin(), findings.end(), [&](const Finding& a, const Finding& b) {
        const size_t ra = rank[a.file], rb = rank[b.file];
        if (ra != rb) return ra < rb;
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
}

} // namespace

std::vector<Finding> checkFiles(const std::vector<std::string>& paths, const Sandbox& sandbox) {
    std::vector<Finding> findings;
    SourceCache cache(findings, sandbox);
    std::vector<Root> roots;
    std::set<std::string> named;
    for (const std::string& path : paths) {
        Source* source = cache.get(path, path, false);
        if (!source) {
            findings.push_back(
                {path, 1, Severity::Error, code::unreadable, "Error: Could not open file " + path});
            continue;
        }
        std::string canonical = canonicalPath(path);
        if (!named.insert(canonical).second) continue;
        auto program = std::make_unique<Program>(cache, *source);
        roots.push_back({source, std::move(canonical), std::move(program), {}});
    }
    for (Root& root : roots)
        root.program->gather(root.gathered);

    for (Root& root : roots) {
        const bool library = std::any_of(roots.begin(), roots.end(), [&](const Root& other) {
            return &other != &root && other.program->included().count(root.canonical) &&
                   !root.program->included().count(other.canonical);
        });
        if (library) continue;
        findings.insert(findings.end(), root.gathered.begin(), root.gathered.end());
        root.program->check(findings);
    }
    deduplicate(findings);
    order(findings, paths);
    return findings;
}

} // namespace zivorev::check
