#include "Server.h"

#include "fmt/Format.h"

#include "BuiltinDocs.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace zivorev::lsp {

namespace {

// JSON-RPC's error codes, and the protocol's own.
namespace error {
constexpr int parse = -32700;
constexpr int invalidRequest = -32600;
constexpr int methodNotFound = -32601;
constexpr int invalidParams = -32602;
constexpr int internal = -32603;
constexpr int notInitialized = -32002;
} // namespace error

struct MethodNotFound {};

// The protocol's SymbolKind and CompletionItemKind numbers.
constexpr int symbolFunction = 12, symbolVariable = 13, symbolArray = 18;
constexpr int itemFunction = 3, itemVariable = 6, itemKeyword = 14;

const char* const keywords[] = {"print", "input",  "round",   "random", "vok",    "int",
                                "float", "string", "bool",    "void",   "true",   "false",
                                "while", "for",    "if",      "else",   "array",  "set",
                                "get",   "size",   "include", "using",  "return", "global"};

// The built-ins whose names lex as keywords.
bool isBuiltinKeyword(TokenType t) {
    return t == TokenType::KwPrint || t == TokenType::KwVok || t == TokenType::KwRound ||
           t == TokenType::KwRandom || t == TokenType::KwInput;
}

std::string codeBlock(std::string_view text) {
    return "```vok\n" + std::string(text) + "\n```";
}

uint32_t clamped(const Json& number) {
    const int64_t n = number.get<int64_t>();
    return uint32_t(std::clamp<int64_t>(n, 0, std::numeric_limits<uint32_t>::max()));
}

Json markdown(const std::string& text) {
    return {{"kind", "markdown"}, {"value", text}};
}

} // namespace

int Server::run() {
    while (!exited && !closed) {
        std::optional<Frame> frame = transport.read();
        if (!frame) break;
        if (!frame->error.empty())
            fail(nullptr, error::parse, frame->error);
        else
            handle(frame->body);
        // Findings wait while more messages are queued: a burst of edits is checked once.
        if (!exited && !transport.pending()) publishFindings();
    }
    return exited && shutDown ? 0 : 1;
}

void Server::handle(const std::string& body) {
    Json message = Json::parse(body, nullptr, false);
    if (message.is_discarded()) {
        fail(nullptr, error::parse, "the message is not JSON");
        return;
    }
    dispatch(message);
}

void Server::dispatch(const Json& message) {
    if (!message.is_object()) {
        fail(nullptr, error::invalidRequest, "a message must be a JSON object");
        return;
    }
    const auto idIt = message.find("id");
    const bool hasId = idIt != message.end();
    Json id = nullptr;
    if (hasId && (idIt->is_string() || idIt->is_number_integer())) id = *idIt;
    const auto methodIt = message.find("method");
    if (methodIt == message.end()) return; // a response: the server sends no requests
    const auto paramsIt = message.find("params");
    const bool validParams =
        paramsIt == message.end() || paramsIt->is_object() || paramsIt->is_array();
    if (!methodIt->is_string() || (hasId && id.is_null()) || !validParams ||
        message.value("jsonrpc", Json()) != "2.0") {
        if (hasId || !methodIt->is_string()) fail(id, error::invalidRequest, "invalid request");
        return;
    }
    const std::string method = methodIt->get<std::string>();
    const Json params = paramsIt == message.end() ? Json::object() : *paramsIt;

    if (!hasId) {
        try {
            notification(method, params);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zivorev-lsp: %s: %s\n", method.c_str(), e.what());
        }
        return;
    }
    if (initialized && method == "initialize") {
        fail(id, error::invalidRequest, "the server is already initialized");
        return;
    }
    if (!initialized && method != "initialize") {
        fail(id, error::notInitialized, "the server is not initialized");
        return;
    }
    if (shutDown) {
        fail(id, error::invalidRequest, "the server is shut down");
        return;
    }
    try {
        reply(id, request(method, params));
    } catch (const MethodNotFound&) {
        fail(id, error::methodNotFound, "unknown method " + method);
    } catch (const Json::exception& e) {
        fail(id, error::invalidParams, std::string("invalid parameters: ") + e.what());
    } catch (const std::bad_alloc&) {
        fail(id, error::internal, "out of memory");
    } catch (const std::exception& e) {
        fail(id, error::internal, e.what());
    }
}

Json Server::request(const std::string& method, const Json& params) {
    if (method == "initialize") return initialize(params);
    if (method == "shutdown") {
        shutDown = true;
        return nullptr;
    }
    static const std::set<std::string> onDocuments = {
        "textDocument/hover",          "textDocument/definition",     "textDocument/references",
        "textDocument/documentSymbol", "textDocument/completion",     "textDocument/signatureHelp",
        "textDocument/formatting",     "textDocument/rangeFormatting"};
    if (!onDocuments.count(method)) throw MethodNotFound{};
    Document* doc = document(params);
    if (!doc) return nullptr; // not open: nothing is known about it
    if (method == "textDocument/hover") return hover(*doc, params);
    if (method == "textDocument/definition") return definition(*doc, params);
    if (method == "textDocument/references") return references(*doc, params);
    if (method == "textDocument/documentSymbol") return documentSymbols(*doc);
    if (method == "textDocument/completion") return completion(*doc, params);
    if (method == "textDocument/signatureHelp") return signatureHelp(*doc, params);
    if (method == "textDocument/formatting") return formatting(*doc, params);
    return Json::array(); // a range is not laid out on its own: its statements may span more
}

// The whole document laid out by the formatter, as one edit; none when it is laid out already
// or has an error, which the diagnostics report.
Json Server::formatting(Document& doc, const Json& params) {
    fmt::Options options;
    const Json size = params.value("/options/tabSize"_json_pointer, Json(options.indentWidth));
    if (size.is_number_integer())
        options.indentWidth = std::clamp(size.get<int>(), 1, fmt::maxIndentWidth);
    const fmt::Outcome outcome = fmt::formatText(doc.text, options);
    if (outcome.status != fmt::Outcome::Status::Formatted || outcome.text == doc.text)
        return Json::array();
    const Lines lines(doc.text);
    const Position end = lines.position(doc.text.size(), encoding);
    return Json::array({{{"range",
                          {{"start", {{"line", 0}, {"character", 0}}},
                           {"end", {{"line", end.line}, {"character", end.character}}}}},
                         {"newText", outcome.text}}});
}

void Server::notification(const std::string& method, const Json& params) {
    if (method == "exit") {
        exited = true;
        return;
    }
    if (!initialized || shutDown) return;
    if (method == "textDocument/didOpen") {
        const Json& item = params.at("textDocument");
        const std::string uri = item.at("uri").get<std::string>();
        Document& doc = documents[uri];
        doc.uri = uri;
        doc.path = uriToPath(uri);
        doc.text = item.at("text").get<std::string>();
        doc.version = item.value("version", int64_t(0));
        doc.analysis.reset();
        doc.stale = true;
        forgetIncluding(doc.path);
    } else if (method == "textDocument/didChange") {
        Document* doc = document(params);
        if (!doc) return;
        for (const Json& change : params.at("contentChanges")) {
            std::string text = change.at("text").get<std::string>();
            if (!change.contains("range")) {
                doc->text = std::move(text);
                continue;
            }
            const Lines lines(doc->text);
            const Json& r = change.at("range");
            const auto at = [&](const Json& p) {
                return lines.offset({clamped(p.at("line")), clamped(p.at("character"))}, encoding);
            };
            const uint64_t from = at(r.at("start"));
            const uint64_t to = std::max(from, at(r.at("end")));
            doc->text.replace(from, to - from, text);
        }
        doc->version = params.at("textDocument").value("version", doc->version);
        doc->analysis.reset();
        doc->stale = true;
        forgetIncluding(doc->path);
    } else if (method == "textDocument/didSave") {
        Document* doc = document(params);
        if (!doc) return;
        if (params.contains("text") && params["text"].is_string())
            doc->text = params["text"].get<std::string>();
        // The files it includes may have changed on disk too.
        doc->analysis.reset();
        doc->stale = true;
    } else if (method == "textDocument/didClose") {
        const std::string uri = params.at("textDocument").at("uri").get<std::string>();
        auto it = documents.find(uri);
        if (it == documents.end()) return;
        std::set<std::string> uris = it->second.published;
        uris.insert(uri);
        const std::string path = it->second.path;
        documents.erase(it);
        forgetIncluding(path);
        for (const std::string& u : uris)
            publish(u);
    } else if (method == "initialized" || method.rfind("$/", 0) == 0) {
        // Nothing to do: cancellation and progress have nothing to stop here.
    }
}

Json Server::initialize(const Json& params) {
    initialized = true;
    if (params.is_object()) {
        const Json encodings =
            params.value("/capabilities/general/positionEncodings"_json_pointer, Json::array());
        if (encodings.is_array())
            for (const Json& e : encodings)
                if (e == "utf-8") encoding = Encoding::Utf8;
    }
    return {
        {"capabilities",
         {
             {"positionEncoding", encoding == Encoding::Utf8 ? "utf-8" : "utf-16"},
             {"textDocumentSync",
              {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
             {"hoverProvider", true},
             {"definitionProvider", true},
             {"referencesProvider", true},
             {"documentSymbolProvider", true},
             {"completionProvider", {{"triggerCharacters", Json::array()}}},
             {"signatureHelpProvider", {{"triggerCharacters", {"(", ","}}}},
             {"documentFormattingProvider", true},
         }},
        {"serverInfo", {{"name", "zivorev-lsp"}, {"version", ZIVOREV_VERSION}}},
    };
}

Server::Document* Server::document(const Json& params) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    auto it = documents.find(uri);
    return it == documents.end() ? nullptr : &it->second;
}

const Analysis& Server::analysed(Document& doc) {
    if (!doc.analysis) {
        Overlay open;
        for (const auto& [uri, other] : documents)
            if (&other != &doc && !other.path.empty()) open[canonical(other.path)] = other.text;
        doc.analysis = std::make_unique<Analysis>(doc.uri, doc.path, doc.text, open, sandbox);
    }
    return *doc.analysis;
}

void Server::forgetIncluding(const std::string& path) {
    // Another document's analysis read this one's text in place of its file.
    if (path.empty()) return;
    const std::string c = canonical(path);
    for (auto& [uri, doc] : documents) {
        if (!doc.analysis || doc.path == path) continue;
        const auto& files = doc.analysis->files;
        if (std::any_of(files.begin() + 1, files.end(),
                        [&](const auto& f) { return f->canonical == c; }))
            doc.analysis.reset();
    }
}

uint64_t Server::offsetIn(const SourceFile& file, const Json& position) const {
    return file.lines.offset({clamped(position.at("line")), clamped(position.at("character"))},
                             encoding);
}

Json Server::range(const SourceFile& file, Span span) const {
    const Position a = file.lines.position(span.begin, encoding);
    const Position b = file.lines.position(std::max(span.begin, span.end), encoding);
    return {{"start", {{"line", a.line}, {"character", a.character}}},
            {"end", {{"line", b.line}, {"character", b.character}}}};
}

Json Server::location(const Analysis& a, uint32_t file, Span span) const {
    return {{"uri", a.files[file]->uri}, {"range", range(*a.files[file], span)}};
}

void Server::reply(const Json& id, Json result) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void Server::fail(const Json& id, int code, const std::string& message) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void Server::send(const Json& message) {
    // Texts from files on disk may hold any bytes: what is not UTF-8 is sent as U+FFFD.
    if (!transport.write(message.dump(-1, ' ', false, Json::error_handler_t::replace)))
        closed = true;
}

void Server::publishFindings() {
    std::set<std::string> uris;
    for (auto& [uri, doc] : documents) {
        if (!doc.stale) continue;
        doc.stale = false;
        std::vector<Diagnostic> found;
        try {
            doc.loaded.clear();
            const std::string base = doc.path.empty()
                                         ? std::string("untitled.vok")
                                         : doc.path.substr(doc.path.find_last_of('/') + 1);
            found = diagnose(analysed(doc), scratchDir + "/" + base, doc.loaded);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zivorev-lsp: checking %s: %s\n", uri.c_str(), e.what());
        }
        uris.insert(doc.published.begin(), doc.published.end());
        doc.findings.clear();
        doc.published = {uri};
        for (Diagnostic& d : found) {
            doc.published.insert(d.uri);
            doc.findings[d.uri].push_back(std::move(d));
        }
        uris.insert(doc.published.begin(), doc.published.end());
    }
    for (const std::string& uri : uris)
        publish(uri);
}

void Server::publish(const std::string& uri) {
    Json list = Json::array();
    std::set<std::tuple<uint64_t, uint64_t, std::string, std::string>> seen;
    for (const auto& [_, doc] : documents) {
        auto it = doc.findings.find(uri);
        if (it == doc.findings.end()) continue;
        for (const Diagnostic& d : it->second) {
            if (!seen.emplace(d.span.begin, d.span.end, d.code, d.message).second) continue;
            list.push_back({{"range", range(*d.file, d.span)},
                            {"severity", d.error ? 1 : 2},
                            {"code", d.code},
                            {"source", "zivorev-check"},
                            {"message", d.message}});
        }
    }
    Json params = {{"uri", uri}, {"diagnostics", std::move(list)}};
    if (auto it = documents.find(uri); it != documents.end())
        params["version"] = it->second.version;
    send({{"jsonrpc", "2.0"},
          {"method", "textDocument/publishDiagnostics"},
          {"params", std::move(params)}});
}

Json Server::hover(Document& doc, const Json& params) {
    const Analysis& a = analysed(doc);
    const SourceFile& file = a.root();
    const uint64_t offset = offsetIn(file, params.at("position"));
    for (const SourceFile::Include& inc : file.includes)
        if (offset >= inc.span.begin && offset < inc.span.end)
            return {{"contents",
                     markdown(inc.file >= 0 ? "Includes `" + a.files[size_t(inc.file)]->path + "`"
                                            : "Not found: `" + inc.name + "`")},
                    {"range", range(file, inc.span)}};
    const std::optional<size_t> word = file.wordAt(offset);
    if (!word) return nullptr;
    const Token& token = file.tokens[*word];
    const std::string name(token.text);
    const NameKind kind = isBuiltinKeyword(token.type) ? NameKind::Function : a.kindOf(file, *word);
    std::vector<std::string> parts;
    const auto where = [&](const Declaration& d) {
        const SourceFile& in = *a.files[d.file];
        const std::string line = "line " + std::to_string(in.lineOf(d.span.begin));
        return d.file == 0 ? line : "`" + in.path + "`, " + line;
    };
    if (kind == NameKind::Function) {
        for (const BuiltinDoc* b : findBuiltinDocs(name))
            parts.push_back(codeBlock(signature(*b)) + "\n" + std::string(b->description) +
                            " (built-in)");
        if (token.type == TokenType::Identifier)
            for (const Declaration* d : a.functionsNamed(name))
                parts.push_back(codeBlock(d->detail) + "\n" +
                                (d->doc.empty() ? "" : d->doc + "\n\n") + "Defined at " +
                                where(*d));
    } else if (token.type == TokenType::Identifier) {
        for (const Declaration* d : a.reachable(name, kind, 0, offset)) {
            std::string role = "Declared at ";
            if (d->what == Declaration::What::Parameter)
                role = "Parameter of `" +
                       a.declarations[a.scopes[size_t(d->function)].declaration].name + "`, ";
            else if (d->function >= 0 && d->what != Declaration::What::Global)
                role = "Local to `" +
                       a.declarations[a.scopes[size_t(d->function)].declaration].name +
                       "`, declared at ";
            parts.push_back(codeBlock(d->detail) + "\n" + role + where(*d));
        }
    }
    if (parts.empty()) return nullptr;
    std::string text;
    for (const std::string& p : parts)
        text += (text.empty() ? "" : "\n\n---\n\n") + p;
    return {{"contents", markdown(text)},
            {"range", range(file, {file.begins[*word], file.ends[*word]})}};
}

Json Server::definition(Document& doc, const Json& params) {
    const Analysis& a = analysed(doc);
    const SourceFile& file = a.root();
    const uint64_t offset = offsetIn(file, params.at("position"));
    for (const SourceFile::Include& inc : file.includes)
        if (offset >= inc.span.begin && offset < inc.span.end && inc.file >= 0)
            return Json::array({location(a, uint32_t(inc.file), {0, 0})});
    const std::optional<size_t> word = file.wordAt(offset);
    if (!word || file.tokens[*word].type != TokenType::Identifier) return nullptr;
    Json out = Json::array();
    for (const Declaration* d :
         a.reachable(file.tokens[*word].text, a.kindOf(file, *word), 0, offset))
        out.push_back(location(a, d->file, d->span));
    return out.empty() ? Json(nullptr) : out;
}

Json Server::references(Document& doc, const Json& params) {
    const Analysis& a = analysed(doc);
    const SourceFile& file = a.root();
    const uint64_t offset = offsetIn(file, params.at("position"));
    const std::optional<size_t> word = file.wordAt(offset);
    if (!word || file.tokens[*word].type != TokenType::Identifier) return nullptr;
    bool declarations = true;
    if (auto it = params.find("context"); it != params.end() && it->is_object())
        declarations = it->value("includeDeclaration", true);
    std::set<std::pair<uint32_t, uint64_t>> declared;
    if (!declarations)
        for (const Declaration& d : a.declarations)
            declared.emplace(d.file, d.span.begin);
    Json out = Json::array();
    for (const Analysis::Place& p : a.references(file.tokens[*word].text, a.kindOf(file, *word)))
        if (!declared.count({p.file, p.span.begin})) out.push_back(location(a, p.file, p.span));
    return out;
}

Json Server::documentSymbols(Document& doc) {
    const Analysis& a = analysed(doc);
    Json out = Json::array();
    for (const Declaration& d : a.declarations) {
        if (d.file != 0) continue;
        int kind;
        if (d.what == Declaration::What::Function)
            kind = symbolFunction;
        else if (d.what == Declaration::What::Array && d.function < 0)
            kind = symbolArray;
        else if (d.what == Declaration::What::Global || d.what == Declaration::What::TopLevel)
            kind = symbolVariable;
        else
            continue;
        out.push_back({{"name", d.name},
                       {"detail", d.detail},
                       {"kind", kind},
                       {"range", range(a.root(), d.whole)},
                       {"selectionRange", range(a.root(), d.span)}});
    }
    return out;
}

Json Server::completion(Document& doc, const Json& params) {
    const Analysis& a = analysed(doc);
    const uint64_t offset = offsetIn(a.root(), params.at("position"));
    Json items = Json::array();
    for (const char* k : keywords)
        items.push_back({{"label", k}, {"kind", itemKeyword}});
    for (const BuiltinDoc& b : builtinDocs())
        items.push_back({{"label", b.name},
                         {"kind", itemFunction},
                         {"detail", signature(b)},
                         {"documentation", markdown(std::string(b.description))}});
    for (const Declaration* d : a.inScope(offset)) {
        Json item = {{"label", d->name},
                     {"kind", d->what == Declaration::What::Function ? itemFunction : itemVariable},
                     {"detail", d->detail}};
        if (!d->doc.empty()) item["documentation"] = markdown(d->doc);
        items.push_back(std::move(item));
    }
    return {{"isIncomplete", false}, {"items", std::move(items)}};
}

Json Server::signatureHelp(Document& doc, const Json& params) {
    const Analysis& a = analysed(doc);
    const SourceFile& file = a.root();
    const uint64_t offset = offsetIn(file, params.at("position"));
    if (file.tokens.empty()) return nullptr;
    // Back from the cursor to the "(" of the call it stands in, counting the commas between.
    size_t i = size_t(std::lower_bound(file.begins.begin(), file.begins.end(), offset) -
                      file.begins.begin());
    constexpr size_t maxScan = 100000;
    int depth = 0;
    uint32_t active = 0;
    std::optional<size_t> open;
    for (size_t scanned = 0; i > 0 && scanned < maxScan; ++scanned) {
        --i;
        if (file.ends[i] > offset) continue; // the cursor is inside or before this token
        const TokenType t = file.tokens[i].type;
        if (t == TokenType::RParen) {
            ++depth;
        } else if (t == TokenType::LParen) {
            if (depth == 0) {
                open = i;
                break;
            }
            --depth;
        } else if (t == TokenType::Comma && depth == 0) {
            ++active;
        } else if (t == TokenType::Semicolon || t == TokenType::LBrace || t == TokenType::RBrace) {
            break;
        }
    }
    if (!open || *open == 0) return nullptr;
    const Token& callee = file.tokens[*open - 1];
    if (callee.type != TokenType::Identifier && !isBuiltinKeyword(callee.type)) return nullptr;
    Json signatures = Json::array();
    std::vector<size_t> counts;
    for (const BuiltinDoc* b : findBuiltinDocs(callee.text)) {
        Json ps = Json::array();
        for (std::string_view p : b->parameters)
            ps.push_back({{"label", p}});
        signatures.push_back({{"label", signature(*b)},
                              {"documentation", markdown(std::string(b->description))},
                              {"parameters", std::move(ps)}});
        counts.push_back(b->parameters.size());
    }
    if (callee.type == TokenType::Identifier)
        for (const Declaration* d : a.functionsNamed(callee.text)) {
            Json ps = Json::array();
            for (const std::string& p : d->parameters)
                ps.push_back({{"label", p}});
            Json s = {{"label", d->detail}, {"parameters", std::move(ps)}};
            if (!d->doc.empty()) s["documentation"] = markdown(d->doc);
            signatures.push_back(std::move(s));
            counts.push_back(d->parameters.size());
        }
    if (signatures.empty()) return nullptr;
    size_t chosen = 0;
    for (size_t k = 0; k < counts.size(); ++k)
        if (counts[k] > active) {
            chosen = k;
            break;
        }
    return {{"signatures", std::move(signatures)},
            {"activeSignature", chosen},
            {"activeParameter", active}};
}

} // namespace zivorev::lsp
