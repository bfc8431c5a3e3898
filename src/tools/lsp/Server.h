#pragma once
// The language server: reads requests and notifications from a Transport, answers them, and
// publishes the checker's findings for the open documents.
#include "Analysis.h"
#include "Diagnostics.h"
#include "Transport.h"

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace zivorev::lsp {

using Json = nlohmann::json;

class Server {
public:
    // `scratchDir` is a folder of the server's own, for the checker's copies of unsaved texts.
    // Files are read only where `sandbox` allows.
    Server(Transport& transport, std::string scratchDir, const Sandbox& sandbox = {})
        : transport(transport), scratchDir(std::move(scratchDir)), sandbox(sandbox) {}

    // Serves until `exit` or the end of the input; returns the process's exit status.
    int run();

private:
    struct Document {
        std::string uri;
        std::string path; // empty when the URI names no local file
        std::string text;
        int64_t version = 0;
        std::unique_ptr<Analysis> analysis; // null until needed after a change
        bool stale = true;                  // its findings are for an older text
        std::set<std::string> published;    // URIs it has findings for
        std::map<std::string, std::vector<Diagnostic>> findings;
        std::vector<std::unique_ptr<SourceFile>> loaded; // files only findings are in
    };

    void handle(const std::string& body);
    void dispatch(const Json& message);
    Json request(const std::string& method, const Json& params);
    void notification(const std::string& method, const Json& params);
    void reply(const Json& id, Json result);
    void fail(const Json& id, int code, const std::string& message);
    void send(const Json& message);

    Document* document(const Json& params);
    const Analysis& analysed(Document& doc);
    // Drops the analyses that took the text of the document at `path` for the file.
    void forgetIncluding(const std::string& path);
    uint64_t offsetIn(const SourceFile& file, const Json& position) const;
    Json range(const SourceFile& file, Span span) const;
    Json location(const Analysis& a, uint32_t file, Span span) const;
    void publishFindings();
    void publish(const std::string& uri);

    Json initialize(const Json& params);
    Json hover(Document& doc, const Json& params);
    Json definition(Document& doc, const Json& params);
    Json references(Document& doc, const Json& params);
    Json documentSymbols(Document& doc);
    Json completion(Document& doc, const Json& params);
    Json signatureHelp(Document& doc, const Json& params);
    Json formatting(Document& doc, const Json& params);

    Transport& transport;
    std::string scratchDir;
    Sandbox sandbox;
    std::map<std::string, Document> documents;
    Encoding encoding = Encoding::Utf16;
    bool initialized = false;
    bool shutDown = false;
    bool exited = false;
    bool closed = false; // the client went away
};

} // namespace zivorev::lsp
