#include "Diagnostics.h"

#include "FileRead.h"
#include "check/Program.h"

#include <algorithm>
#include <fcntl.h>
#include <set>
#include <tuple>
#include <unistd.h>

namespace zivorev::lsp {

namespace {

bool writeFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put > 0)
            done += size_t(put);
        else if (!(put < 0 && errno == EINTR))
            ok = false;
    }
    return ::close(fd) == 0 && ok;
}

// The bytes a finding on the physical line `line` covers: the tokens that start on that line, from
// the first to the last; where none does, the whole line.
Span lineSpan(const SourceFile& file, int32_t line) {
    const size_t physical = std::min(size_t(std::max(line, 1) - 1), file.lines.count() - 1);
    const uint64_t start = file.lines.lineStart(physical), end = file.lines.lineEnd(physical);
    const auto& begins = file.begins;
    // The EndOfFile token stands on the last line but covers nothing there.
    const size_t tokens = file.tokens.empty() ? 0 : std::min(begins.size(), file.tokens.size() - 1);
    const size_t first = size_t(
        std::lower_bound(begins.begin(), begins.begin() + long(tokens), start) - begins.begin());
    size_t last = first;
    while (last < tokens && begins[last] < end)
        ++last;
    if (last == first) return {start, end};
    return {begins[first], file.ends[last - 1]};
}

} // namespace

std::vector<Diagnostic> diagnose(const Analysis& analysis, const std::string& scratch,
                                 std::vector<std::unique_ptr<SourceFile>>& loaded) {
    const SourceFile& root = analysis.root();
    std::vector<check::Finding> findings;
    if (!writeFile(scratch, root.text)) return {};
    {
        check::SourceCache cache(findings, analysis.interpreter->sandbox);
        // Read from the scratch copy, resolved as the document itself.
        check::Source* source = cache.get(scratch, root.path.empty() ? scratch : root.path, false);
        // Read whole: the copy need not outlive the check, nor a server that is killed.
        ::unlink(scratch.c_str());
        if (!source) return {};
        check::Program program(cache, *source);
        std::vector<check::Finding> gathered;
        program.gather(gathered);
        findings.insert(findings.end(), gathered.begin(), gathered.end());
        program.check(findings);
    }

    const auto fileFor = [&](const std::string& path) -> const SourceFile* {
        const std::string c = canonical(path);
        if (path == scratch || c == canonical(scratch)) return &root;
        // The checker read the other files from disk, which is what their lines count in, also
        // where the editor holds another text for them.
        for (const auto& f : loaded)
            if (f->canonical == c) return f.get();
        std::string text;
        try {
            if (!analysis.interpreter->sandbox.fileAllowed(path) || !readWholeFile(path, text))
                return nullptr;
        } catch (const std::exception&) {
            return nullptr;
        }
        loaded.push_back(loadFile(*analysis.interpreter, path, std::move(text), true));
        loaded.back()->uri = pathToUri(loaded.back()->canonical);
        return loaded.back().get();
    };

    std::vector<Diagnostic> out;
    std::set<std::tuple<const SourceFile*, int32_t, int32_t, std::string_view, std::string>> seen;
    for (const check::Finding& f : findings) {
        const SourceFile* file = fileFor(f.file);
        if (!file || !seen.emplace(file, f.line, f.column, f.code, f.message).second) continue;
        Diagnostic d;
        d.uri = file->uri;
        d.file = file;
        d.error = f.severity == check::Severity::Error;
        d.code = std::string(f.code);
        d.message = f.message;
        // A lexical or syntax error is placed at its token; the rest cover their line.
        // (Its finding is the error's message followed by a hint.)
        if (f.code == check::code::syntax && file->error &&
            f.message.compare(0, file->error->message.size(), file->error->message) == 0)
            d.span = file->error->span;
        else
            d.span = lineSpan(*file, f.line);
        out.push_back(std::move(d));
    }
    return out;
}

} // namespace zivorev::lsp
