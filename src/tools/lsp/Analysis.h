#pragma once
// What the server knows about one open document: its tokens and syntax tree, and those of the
// files it includes (resolved as the interpreter resolves them), with every declaration and
// definition in them. Built once per version of the document; the requests only look things up.
#include "Interpreter.h"
#include "Lexer.h"
#include "Text.h"
#include "runtime/SyntaxTree.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zivorev::lsp {

struct Span {
    uint64_t begin = 0, end = 0; // bytes of a file's text
};

// One file's text, tokens and statements. A lexical error leaves the bytes it names out of the
// tokens (read as spaces), and a syntax error skips to the next statement that starts a line, so
// that a file being edited still has most of its tree.
struct SourceFile {
    std::string path; // as the interpreter names it: what its includes are resolved against
    std::string canonical;
    std::string uri;
    std::string text; // as read
    Lines lines;
    std::shared_ptr<const std::string> lexed;
    std::vector<Token> tokens; // ending with EndOfFile, when the text could be read into tokens
    std::vector<uint64_t> begins, ends;
    std::vector<syntax::NodePtr> statements;
    struct Error {
        std::string message;
        Span span;
    };
    std::optional<Error> error; // the first lexical or syntax error, where the interpreter meets it
    struct Include {
        std::string name;
        Span span; // the string literal
        int file = -1;
    };
    std::vector<Include> includes;

    SourceFile(std::string path, std::string text);
    // The token at or touching `offset` that is a word (a name or a keyword).
    std::optional<size_t> wordAt(uint64_t offset) const;
    // The physical line (from 1) of `offset`.
    uint32_t lineOf(uint64_t offset) const;
};

// Reads, tokenizes and parses a file without running it, in `interpreter` (the document's).
std::unique_ptr<SourceFile> loadFile(Interpreter& interpreter, std::string path, std::string text,
                                     bool included);

enum class NameKind { Variable, Array, Function };

struct Declaration {
    enum class What { TopLevel, Local, Global, Parameter, Array, Function };
    What what;
    std::string name;
    std::string
        detail; // as it would be written: "int n", "global int g", "array a 10", "int f(int x)"
    std::string type;                    // the declared type or return type; empty for an array
    std::vector<std::string> parameters; // "int x"
    std::string doc;                     // a function's comment lines
    uint32_t file = 0;
    Span span;         // the name
    Span whole;        // a function's definition, through its closing brace
    int function = -1; // the definition a local or parameter belongs to (index in functions)
};

struct Scope {
    size_t declaration; // the function's
    uint32_t file;
    Span body;
    std::vector<std::string> calls; // names called in the body
};

// The contents of the open documents, by canonical path, read instead of the files.
using Overlay = std::unordered_map<std::string, std::string>;

class Analysis {
public:
    // Files are read only where `sandbox` allows.
    Analysis(std::string uri, std::string path, std::string text, const Overlay& open,
             const Sandbox& sandbox = {});

    // The document's own: each document is parsed in an interpreter of its own.
    std::unique_ptr<Interpreter> interpreter;

    const SourceFile& root() const { return *files[0]; }
    std::vector<std::unique_ptr<SourceFile>> files; // the document first, then its includes
    std::vector<Declaration> declarations;
    std::vector<Scope> scopes;

    // How the word at `token` of `file` is used: as an array, a call or a variable.
    NameKind kindOf(const SourceFile& file, size_t token) const;
    // The definition whose body holds `offset` of `file`, innermost first; -1 at the top level.
    int scopeAt(uint32_t file, uint64_t offset) const;
    // Every declaration of `name` that a use at `offset` of `file` can reach. Scoping is dynamic:
    // in a function that does not declare the name itself, the declarations of every function
    // that calls it, directly or not, and the globals.
    std::vector<const Declaration*> reachable(std::string_view name, NameKind kind, uint32_t file,
                                              uint64_t offset) const;
    // The declarations a name written at `offset` of the document can refer to, one per name.
    std::vector<const Declaration*> inScope(uint64_t offset) const;
    std::vector<const Declaration*> functionsNamed(std::string_view name) const;
    struct Place {
        uint32_t file;
        Span span;
    };
    std::vector<Place> references(std::string_view name, NameKind kind) const;

private:
    void load(std::unique_ptr<SourceFile> file, std::vector<std::string>& chain,
              const Overlay& open);
    void walk(uint32_t file, const syntax::Node& node, int scope);
    void declare(Declaration d) { declarations.push_back(std::move(d)); }
    Span nameAfter(const SourceFile& file, uint64_t offset, std::string_view name) const;
    std::vector<int> callerScopes(int scope) const;
    std::optional<size_t> closingBrace(uint32_t file, size_t open);

    std::unordered_multimap<std::string, size_t> byName;
    std::unordered_map<std::string, std::vector<int>> callers; // callee -> scopes that call it
    std::vector<std::vector<size_t>> ofScope;                  // the declarations of each scope
    std::vector<std::unordered_map<size_t, size_t>> braces;    // "{" -> "}", by file, as needed
};

// The canonical form of `path`, or `path` itself when it names no file.
std::string canonical(const std::string& path);

} // namespace zivorev::lsp
