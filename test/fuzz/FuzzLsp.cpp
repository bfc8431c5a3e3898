// libFuzzer target: a language-server session over arbitrary bytes as a document: initialize, the
// document opened, every request the server answers at a few places in it, an edit, shutdown and
// exit, all through the server's own framing, inside the sandbox of FuzzSandbox.h.
#include "FuzzSandbox.h"

#include "tools/lsp/Server.h"
#include "tools/lsp/Transport.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Json = nlohmann::json;

std::string framed(const Json& message) {
    const std::string body = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

Json position(uint32_t line, uint32_t character) {
    return {{"line", line}, {"character", character}};
}

// The session's messages, for a document `text` at `uri`.
std::string session(const std::string& uri, const std::string& text) {
    const Json doc = {{"uri", uri}};
    std::string out = framed({{"jsonrpc", "2.0"},
                              {"id", 1},
                              {"method", "initialize"},
                              {"params", {{"capabilities", Json::object()}}}});
    out += framed({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", Json::object()}});
    out += framed({{"jsonrpc", "2.0"},
                   {"method", "textDocument/didOpen"},
                   {"params",
                    {{"textDocument",
                      {{"uri", uri}, {"languageId", "vok"}, {"version", 1}, {"text", text}}}}}});
    int id = 2;
    const uint32_t lines = uint32_t(std::count(text.begin(), text.end(), '\n'));
    for (const Json& at : {position(0, 0), position(lines / 2, 3), position(lines, 1)}) {
        for (const char* method : {"textDocument/hover", "textDocument/definition",
                                   "textDocument/completion", "textDocument/signatureHelp"})
            out += framed({{"jsonrpc", "2.0"},
                           {"id", id++},
                           {"method", method},
                           {"params", {{"textDocument", doc}, {"position", at}}}});
        out += framed({{"jsonrpc", "2.0"},
                       {"id", id++},
                       {"method", "textDocument/references"},
                       {"params",
                        {{"textDocument", doc},
                         {"position", at},
                         {"context", {{"includeDeclaration", true}}}}}});
    }
    out += framed({{"jsonrpc", "2.0"},
                   {"id", id++},
                   {"method", "textDocument/documentSymbol"},
                   {"params", {{"textDocument", doc}}}});
    out += framed({{"jsonrpc", "2.0"},
                   {"id", id++},
                   {"method", "textDocument/formatting"},
                   {"params", {{"textDocument", doc}, {"options", {{"tabSize", 2}}}}}});
    out += framed(
        {{"jsonrpc", "2.0"},
         {"method", "textDocument/didChange"},
         {"params",
          {{"textDocument", {{"uri", uri}, {"version", 2}}},
           {"contentChanges",
            {{{"range", {{"start", position(lines / 2, 0)}, {"end", position(lines / 2, 2)}}},
              {"text", "}"}}}}}}});
    out += framed({{"jsonrpc", "2.0"},
                   {"id", id++},
                   {"method", "textDocument/hover"},
                   {"params", {{"textDocument", doc}, {"position", position(lines / 2, 0)}}}});
    out += framed({{"jsonrpc", "2.0"}, {"id", id++}, {"method", "shutdown"}});
    out += framed({{"jsonrpc", "2.0"}, {"method", "exit"}});
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zivorev::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    zivorev::fuzz::runInput(data, size, [&] {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return;
        const std::string here(cwd);
        const std::string scratch = here + "/lsp";
        ::mkdir(scratch.c_str(), 0700);
        const std::string input = here + "/session";
        const std::string messages =
            session("file://" + here + "/" + zivorev::fuzz::inputName, text);
        const int write = ::open(input.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (write < 0) return;
        const bool written =
            ::write(write, messages.data(), messages.size()) == ssize_t(messages.size());
        ::close(write);
        if (!written) return;
        const int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (in >= 0 && out >= 0) {
            zivorev::lsp::Transport transport(in, out);
            zivorev::lsp::Server(transport, scratch, zivorev::fuzz::sandbox()).run();
        }
        if (in >= 0) ::close(in);
        if (out >= 0) ::close(out);
    });
    return 0;
}
