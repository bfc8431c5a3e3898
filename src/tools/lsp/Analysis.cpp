#include "Analysis.h"

#include "FileRead.h"
#include "Include.h"
#include "SyntaxReader.h"
#include "runtime/Error.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <set>
#include <unordered_set>

namespace zivorev::lsp {

namespace {

using syntax::Kind;

// Bounds on the work one version of a document may cause, whatever it holds.
constexpr int maxLexicalRepairs = 64;
constexpr int maxSyntaxRecoveries = 64;
constexpr size_t maxIncludeDepth = 64;

bool isWord(TokenType t) {
    return t == TokenType::Identifier || (int32_t(t) >= int32_t(TokenType::KwPrint) &&
                                          int32_t(t) <= int32_t(TokenType::KwGlobal));
}

// Where a string literal that starts at `begin` ends: past its closing quote, or at the end.
uint64_t stringEnd(std::string_view text, uint64_t begin) {
    for (uint64_t i = begin + 1; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size())
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return text.size();
}

std::string joined(const std::vector<std::string>& parts) {
    std::string s;
    for (size_t i = 0; i < parts.size(); ++i)
        s += (i ? ", " : "") + parts[i];
    return s;
}

// The comment lines right above line `line` (from 0), without their "//" and one space.
std::string commentAbove(const SourceFile& file, size_t line) {
    std::vector<std::string_view> found;
    while (line > 0) {
        --line;
        std::string_view text(file.text.data() + file.lines.lineStart(line),
                              file.lines.lineEnd(line) - file.lines.lineStart(line));
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        if (text.substr(0, 2) != "//") break;
        text.remove_prefix(2);
        if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        found.push_back(text);
    }
    std::string doc;
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        if (!doc.empty()) doc += '\n';
        doc += *it;
    }
    return doc;
}

} // namespace

std::string canonical(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

SourceFile::SourceFile(std::string path, std::string text)
    : path(std::move(path)), text(std::move(text)), lines(this->text) {}

uint32_t SourceFile::lineOf(uint64_t offset) const {
    return uint32_t(lines.lineAt(offset) + 1);
}

std::optional<size_t> SourceFile::wordAt(uint64_t offset) const {
    if (tokens.empty()) return std::nullopt;
    const size_t after =
        size_t(std::upper_bound(begins.begin(), begins.end(), offset) - begins.begin());
    if (after == 0) return std::nullopt;
    const size_t i = after - 1;
    if (isWord(tokens[i].type) && offset <= ends[i]) return i;
    if (i > 0 && isWord(tokens[i - 1].type) && ends[i - 1] == offset) return i - 1;
    return std::nullopt;
}

std::unique_ptr<SourceFile> loadFile(Interpreter& interpreter, std::string path, std::string text,
                                     bool included) {
    auto file = std::make_unique<SourceFile>(std::move(path), std::move(text));
    file->canonical = canonical(file->path);

    // A byte that no token starts with is read as a space, after the first is noted, so that the
    // rest of the file still has its tokens.
    std::string scan = file->text;
    TokenList list;
    for (int repairs = 0;; ++repairs) {
        try {
            Lexer lexer(scan);
            list = lexer.tokenize();
            break;
        } catch (const PlacedError& e) {
            if (!file->error) file->error = {e.message(), {e.offset, e.offset + e.width}};
            if (repairs == maxLexicalRepairs || e.offset >= scan.size()) return file;
            scan[e.offset] = ' ';
        } catch (const std::exception& e) {
            if (!file->error) file->error = {e.what(), {0, 0}};
            return file;
        }
    }
    file->lexed = list.text;
    file->tokens = list.tokens;
    file->begins.reserve(file->tokens.size());
    file->ends.reserve(file->tokens.size());
    for (const Token& t : file->tokens) {
        uint64_t at = tokenOffset(t, *list.text);
        if (at == noOffset) at = file->text.size();
        file->begins.push_back(at);
        file->ends.push_back(t.type == TokenType::StringLiteral ? stringEnd(file->text, at)
                                                                : at + t.text.size());
    }
    auto indexAt = [&](uint64_t offset) {
        return size_t(std::lower_bound(file->begins.begin(), file->begins.end(), offset) -
                      file->begins.begin());
    };
    const size_t last = file->tokens.size() - 1; // EndOfFile
    size_t from = 0;
    for (int recoveries = 0;; ++recoveries) {
        TokenList part{list.text, {file->tokens.begin() + ptrdiff_t(from), file->tokens.end()}};
        SyntaxReader reader(interpreter, std::move(part), file->path, included);
        size_t start = from, failed = from;
        try {
            while (!reader.atEnd()) {
                start = indexAt(reader.offsetOf(reader.current()));
                file->statements.push_back(reader.next());
            }
            break;
        } catch (const PlacedError& e) {
            if (!file->error) file->error = {e.message(), {e.offset, e.offset + e.width}};
            failed = std::min(indexAt(e.offset), last);
        } catch (const std::exception& e) {
            const uint64_t at = reader.offsetOf(reader.current());
            if (!file->error) file->error = {e.what(), {at, at}};
            failed = std::min(indexAt(at), last);
        }
        if (recoveries == maxSyntaxRecoveries) break;
        // Go on at the next token that starts a line, taken for the start of a statement.
        size_t next = std::max(failed, start + 1);
        while (next < last &&
               file->lines.lineStart(file->lines.lineAt(file->begins[next])) != file->begins[next])
            ++next;
        if (next >= last) break;
        from = next;
    }
    return file;
}

Analysis::Analysis(std::string uri, std::string path, std::string text, const Overlay& open,
                   const Sandbox& sandbox)
    : interpreter(std::make_unique<Interpreter>(sandbox)) {
    auto file = loadFile(*interpreter, path, std::move(text), false);
    file->uri = std::move(uri);
    std::vector<std::string> chain;
    load(std::move(file), chain, open);
    braces.clear();
    ofScope.resize(scopes.size());
    for (size_t i = 0; i < declarations.size(); ++i) {
        byName.emplace(declarations[i].name, i);
        if (declarations[i].function >= 0) ofScope[size_t(declarations[i].function)].push_back(i);
    }
    for (size_t i = 0; i < scopes.size(); ++i)
        for (const std::string& callee : scopes[i].calls)
            if (auto& list = callers[callee]; list.empty() || list.back() != int(i))
                list.push_back(int(i));
}

void Analysis::load(std::unique_ptr<SourceFile> file, std::vector<std::string>& chain,
                    const Overlay& open) {
    const uint32_t index = uint32_t(files.size());
    files.push_back(std::move(file));
    chain.push_back(files[index]->canonical);
    for (const syntax::NodePtr& statement : files[index]->statements)
        walk(index, *statement, -1);

    for (SourceFile::Include& include : files[index]->includes) {
        if (chain.size() > maxIncludeDepth) break;
        // As the interpreter looks: beside the including file, then as written.
        std::string candidate = getDirectory(files[index]->path) + include.name;
        std::string text;
        bool found = false;
        for (const std::string& path : {candidate, include.name}) {
            const std::string c = canonical(path);
            if (std::find(chain.begin(), chain.end(), c) != chain.end()) break; // a cycle
            for (size_t i = 0; i < files.size(); ++i)
                if (files[i]->canonical == c) include.file = int(i);
            if (include.file >= 0) break;
            if (auto it = open.find(c); it != open.end()) {
                text = it->second;
                found = true;
                break;
            }
            try {
                if (interpreter->sandbox.fileAllowed(path) && readWholeFile(path, text)) {
                    found = true;
                    break;
                }
            } catch (const std::exception&) {
                break;
            }
        }
        if (!found) continue;
        auto included = loadFile(*interpreter, candidate, std::move(text), true);
        included->uri = pathToUri(included->canonical);
        include.file = int(files.size());
        load(std::move(included), chain, open);
    }
    chain.pop_back();
}

std::optional<size_t> Analysis::closingBrace(uint32_t fileIndex, size_t open) {
    if (braces.size() <= fileIndex) braces.resize(fileIndex + 1);
    std::unordered_map<size_t, size_t>& pairs = braces[fileIndex];
    const SourceFile& file = *files[fileIndex];
    if (pairs.empty()) {
        // Every pair at once: definitions nest, and a scan from each would be quadratic.
        std::vector<size_t> opened;
        for (size_t k = 0; k < file.tokens.size(); ++k) {
            if (file.tokens[k].type == TokenType::LBrace) {
                opened.push_back(k);
            } else if (file.tokens[k].type == TokenType::RBrace && !opened.empty()) {
                pairs.emplace(opened.back(), k);
                opened.pop_back();
            }
        }
        pairs.emplace(file.tokens.size(), 0); // marks the file as done
    }
    if (open >= file.tokens.size()) return std::nullopt;
    auto it = pairs.find(open);
    if (it == pairs.end()) return std::nullopt;
    return it->second;
}

Span Analysis::nameAfter(const SourceFile& file, uint64_t offset, std::string_view name) const {
    size_t i = size_t(std::lower_bound(file.begins.begin(), file.begins.end(), offset) -
                      file.begins.begin());
    for (size_t k = i; k < file.tokens.size() && k < i + 4; ++k)
        if (file.tokens[k].type == TokenType::Identifier && file.tokens[k].text == name)
            return {file.begins[k], file.ends[k]};
    if (i < file.tokens.size()) return {file.begins[i], file.ends[i]};
    return {offset, offset};
}

void Analysis::walk(uint32_t fileIndex, const syntax::Node& node, int scope) {
    SourceFile& file = *files[fileIndex];
    auto add = [&](Declaration::What what, std::string name, std::string type, std::string detail,
                   uint64_t offset, int inScope) {
        Declaration d;
        d.what = what;
        d.span = nameAfter(file, offset, name);
        d.name = std::move(name);
        d.type = std::move(type);
        d.detail = std::move(detail);
        d.file = fileIndex;
        d.function = inScope;
        d.whole = d.span;
        declare(std::move(d));
    };
    switch (node.kind) {
    case Kind::VarDecl: {
        const auto& n = node.as<syntax::VarDeclNode>();
        add(scope < 0 ? Declaration::What::TopLevel : Declaration::What::Local, n.name, n.type,
            n.type + " " + n.name, n.offset, scope);
        walk(fileIndex, *n.expr, scope);
        break;
    }
    case Kind::GlobalVarDecl: {
        const auto& n = node.as<syntax::VarDeclNode>();
        add(Declaration::What::Global, n.name, n.type,
            "global " + (n.type.empty() ? std::string() : n.type + " ") + n.name, n.offset, -1);
        walk(fileIndex, *n.expr, scope);
        break;
    }
    case Kind::ArrayDecl: {
        const auto& n = node.as<syntax::ArrayDeclNode>();
        add(Declaration::What::Array, n.name, "", "array " + n.name + " " + std::to_string(n.size),
            n.offset, scope);
        break;
    }
    case Kind::FuncDef: {
        const auto& n = node.as<syntax::FuncDefNode>();
        std::vector<std::string> parameters;
        for (const syntax::Param& p : n.params)
            parameters.push_back(p.type + " " + p.name);
        add(Declaration::What::Function, n.name, n.returnType,
            n.returnType + " " + n.name + "(" + joined(parameters) + ")", n.offset, scope);
        Declaration& def = declarations.back();
        def.parameters = parameters;
        def.doc = commentAbove(file, file.lines.lineAt(n.offset));
        // The body runs from its "{" to the matching "}".
        Span body{n.body->offset, file.text.size()};
        const size_t open =
            size_t(std::lower_bound(file.begins.begin(), file.begins.end(), n.body->offset) -
                   file.begins.begin());
        if (auto close = closingBrace(fileIndex, open)) body.end = file.ends[*close];
        def.whole = {n.offset, body.end};
        const int inner = int(scopes.size());
        scopes.push_back({declarations.size() - 1, fileIndex, body, {}});
        for (const syntax::Param& p : n.params) {
            const Span span = nameAfter(file, p.offset, p.name);
            add(Declaration::What::Parameter, p.name, p.type, p.type + " " + p.name, span.begin,
                inner);
        }
        walk(fileIndex, *n.body, inner);
        break;
    }
    case Kind::Block:
        for (const syntax::NodePtr& s : node.as<syntax::BlockNode>().statements)
            walk(fileIndex, *s, scope);
        break;
    case Kind::If: {
        const auto& n = node.as<syntax::IfNode>();
        walk(fileIndex, *n.condition, scope);
        walk(fileIndex, *n.thenBlock, scope);
        if (n.elseBranch) walk(fileIndex, *n.elseBranch, scope);
        break;
    }
    case Kind::While: {
        const auto& n = node.as<syntax::WhileNode>();
        walk(fileIndex, *n.condition, scope);
        walk(fileIndex, *n.body, scope);
        break;
    }
    case Kind::For: {
        const auto& n = node.as<syntax::ForNode>();
        if (n.init) walk(fileIndex, *n.init, scope);
        walk(fileIndex, *n.condition, scope);
        if (n.update) walk(fileIndex, *n.update, scope);
        walk(fileIndex, *n.body, scope);
        break;
    }
    case Kind::VarAssign:
        walk(fileIndex, *node.as<syntax::VarAssignNode>().expr, scope);
        break;
    case Kind::ArraySet: {
        const auto& n = node.as<syntax::ArraySetNode>();
        walk(fileIndex, *n.index, scope);
        walk(fileIndex, *n.expr, scope);
        break;
    }
    case Kind::Return:
        if (const auto& e = node.as<syntax::ReturnNode>().expr) walk(fileIndex, *e, scope);
        break;
    case Kind::Include: {
        const auto& n = node.as<syntax::IncludeNode>();
        size_t i = size_t(std::lower_bound(file.begins.begin(), file.begins.end(), n.offset) -
                          file.begins.begin());
        Span span{n.offset, n.offset};
        for (size_t k = i; k < file.tokens.size() && k < i + 3; ++k)
            if (file.tokens[k].type == TokenType::StringLiteral)
                span = {file.begins[k], file.ends[k]};
        file.includes.push_back({n.name, span, -1});
        break;
    }
    case Kind::FuncCall: {
        const auto& n = node.as<syntax::FuncCallNode>();
        if (scope >= 0) scopes[size_t(scope)].calls.push_back(n.name);
        for (const syntax::NodePtr& a : n.args)
            walk(fileIndex, *a, scope);
        break;
    }
    case Kind::BinOp: {
        const auto& n = node.as<syntax::BinOpNode>();
        walk(fileIndex, *n.left, scope);
        walk(fileIndex, *n.right, scope);
        break;
    }
    case Kind::Not:
        walk(fileIndex, *node.as<syntax::NotNode>().operand, scope);
        break;
    case Kind::ArrayGet:
        walk(fileIndex, *node.as<syntax::ArrayGetNode>().index, scope);
        break;
    default:
        break;
    }
}

NameKind Analysis::kindOf(const SourceFile& file, size_t token) const {
    const auto type = [&](size_t k) { return file.tokens[k].type; };
    if (token > 0 && type(token - 1) == TokenType::KwArray) return NameKind::Array;
    if (token > 1 && type(token - 1) == TokenType::LParen &&
        (type(token - 2) == TokenType::KwSet || type(token - 2) == TokenType::KwGet))
        return NameKind::Array;
    if (token + 1 < file.tokens.size() && type(token + 1) == TokenType::LParen)
        return NameKind::Function;
    return NameKind::Variable;
}

int Analysis::scopeAt(uint32_t file, uint64_t offset) const {
    int best = -1;
    for (size_t i = 0; i < scopes.size(); ++i) {
        const Scope& s = scopes[i];
        if (s.file != file || offset < s.body.begin || offset >= s.body.end) continue;
        if (best < 0 || s.body.begin >= scopes[size_t(best)].body.begin) best = int(i);
    }
    return best;
}

std::vector<int> Analysis::callerScopes(int scope) const {
    // The definitions that call the function of `scope`, and those that call them, and so on.
    std::vector<int> found;
    std::vector<char> seen(scopes.size(), 0);
    std::unordered_set<std::string_view> names{
        declarations[scopes[size_t(scope)].declaration].name};
    std::deque<std::string_view> queue(names.begin(), names.end());
    while (!queue.empty()) {
        const auto it = callers.find(std::string(queue.front()));
        queue.pop_front();
        if (it == callers.end()) continue;
        for (const int caller : it->second) {
            if (seen[size_t(caller)]) continue;
            seen[size_t(caller)] = 1;
            found.push_back(caller);
            const std::string_view name = declarations[scopes[size_t(caller)].declaration].name;
            if (names.insert(name).second) queue.push_back(name);
        }
    }
    return found;
}

std::vector<const Declaration*> Analysis::functionsNamed(std::string_view name) const {
    std::vector<const Declaration*> found;
    auto [from, to] = byName.equal_range(std::string(name));
    for (auto it = from; it != to; ++it)
        if (declarations[it->second].what == Declaration::What::Function)
            found.push_back(&declarations[it->second]);
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<const Declaration*> Analysis::reachable(std::string_view name, NameKind kind,
                                                    uint32_t file, uint64_t offset) const {
    if (kind == NameKind::Function) return functionsNamed(name);
    std::vector<const Declaration*> all;
    auto [from, to] = byName.equal_range(std::string(name));
    for (auto it = from; it != to; ++it) {
        const Declaration& d = declarations[it->second];
        if (d.what == Declaration::What::Function) continue;
        if ((d.what == Declaration::What::Array) != (kind == NameKind::Array)) continue;
        all.push_back(&d);
    }
    std::sort(all.begin(), all.end()); // in the order of the files and of the text
    const auto global = [](const Declaration* d) {
        return d->function < 0 || d->what == Declaration::What::Global;
    };
    const int scope = scopeAt(file, offset);
    std::vector<const Declaration*> found;
    if (scope >= 0) {
        for (const Declaration* d : all)
            if (d->function == scope && !global(d)) found.push_back(d);
        if (!found.empty()) return found;
        const std::vector<int> callers = callerScopes(scope);
        for (const Declaration* d : all)
            if (!global(d) &&
                std::find(callers.begin(), callers.end(), d->function) != callers.end())
                found.push_back(d);
    }
    for (const Declaration* d : all)
        if (global(d)) found.push_back(d);
    return found.empty() ? all : found;
}

std::vector<const Declaration*> Analysis::inScope(uint64_t offset) const {
    const int scope = scopeAt(0, offset);
    std::vector<int> visible;
    if (scope >= 0) {
        visible.push_back(scope);
        for (int s : callerScopes(scope))
            visible.push_back(s);
    }
    std::vector<const Declaration*> found;
    std::set<std::pair<std::string_view, bool>> named;
    const auto offer = [&](const Declaration& d) {
        if (named.emplace(d.name, d.what == Declaration::What::Function).second)
            found.push_back(&d);
    };
    for (int s : visible)
        for (size_t i : ofScope[size_t(s)]) {
            const Declaration& d = declarations[i];
            if (d.what != Declaration::What::Global && d.what != Declaration::What::Function)
                offer(d);
        }
    for (const Declaration& d : declarations)
        if (d.what == Declaration::What::Function ||
            ((d.function < 0 || d.what == Declaration::What::Global)))
            offer(d);
    return found;
}

std::vector<Analysis::Place> Analysis::references(std::string_view name, NameKind kind) const {
    std::vector<Place> found;
    for (uint32_t f = 0; f < files.size(); ++f) {
        const SourceFile& file = *files[f];
        for (size_t k = 0; k < file.tokens.size(); ++k)
            if (file.tokens[k].type == TokenType::Identifier && file.tokens[k].text == name &&
                kindOf(file, k) == kind)
                found.push_back({f, {file.begins[k], file.ends[k]}});
    }
    return found;
}

} // namespace zivorev::lsp
