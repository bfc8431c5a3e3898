#pragma once
// A script together with everything it includes, walked twice in the order the interpreter would
// meet it: the first walk gathers what is declared and defined anywhere, the second checks each
// statement against that and against what has been defined by the time it runs.
#include "Finding.h"
#include "Source.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zivorev::check {

// Every file loaded in one run of the checker, each once, by canonical path.
class SourceCache {
public:
    // Files are read only where `sandbox` allows.
    explicit SourceCache(std::vector<Finding>& findings, const Sandbox& sandbox = {})
        : findings(findings), sandbox(sandbox) {}
    // Null when there is nothing to read, with the reason in `why` when it is given.
    Source* get(const std::string& path, const std::string& currentFile, bool included,
                Unread* why = nullptr);

private:
    std::vector<Finding>& findings;
    Sandbox sandbox;
    std::unordered_map<std::string, std::unique_ptr<Source>> byCanonical;
    std::unordered_map<std::string, Unread> unreadable;
};

// What the first walk learns about a variable name, across every scope.
struct NameFacts {
    bool declared = false; // by a declaration or as a parameter, somewhere
    unsigned types = 0;    // one bit per Ty, for every declaration
    bool stored = false;   // some value is ever stored under the name
    bool onlyBools = true; // every stored value is true or false
    bool sameText = true;  // every stored value has the text `text`
    std::string_view text;
    std::string_view readBy; // every stored value is a text read by this ("input()", ...)
    bool topLevel = false;   // declared as a global variable somewhere
    bool local = false;      // declared in a function body or as a parameter somewhere
};

struct ProgramFacts {
    std::unordered_map<std::string_view, NameFacts> names;
    std::unordered_map<std::string_view, std::set<size_t>> functions; // name -> parameter counts
    // Arrays by name, with the size every declaration gives, or -1 when they differ.
    std::unordered_map<std::string_view, int64_t> arrays;
    // Where each function is first defined, in the order of the run.
    std::unordered_map<std::string_view, std::pair<const Source*, uint64_t>> definedAt;
    // The names that the views here and in Program point to: the trees they come from are let
    // go statement by statement.
    std::unordered_set<std::string> spellings;
};

enum class Phase { Gather, Check };

class Program {
public:
    Program(SourceCache& cache, Source& root) : cache(cache), root(root) {}

    void gather(std::vector<Finding>& out);
    void check(std::vector<Finding>& out);
    // Canonical paths of the files this script includes, directly or not.
    const std::set<std::string>& included() const { return reached; }

    // Called by the walk of `from` at an include statement.
    void include(const Source& from, std::string_view name, uint64_t at);

    Phase phase = Phase::Gather;
    ProgramFacts facts;
    // False when some part of the script could not be walked (a missing or broken include): then
    // nothing is known to be declared or defined nowhere.
    bool complete = true;
    // Functions defined so far in the order of the run (second walk).
    std::unordered_set<std::string_view> defined;
    // The user functions each function defined so far calls, by its latest definition.
    std::unordered_map<std::string_view, std::vector<std::string_view>> calls;
    std::vector<Finding>* findings = nullptr;

    // A finding at `at`, an offset into the file's text.
    void report(const Source& file, uint64_t at, std::string_view code, std::string message,
                Severity severity = Severity::Warning);

private:
    void walkFrom(Source& file, bool included);

    SourceCache& cache;
    Source& root;
    std::vector<std::string> chain; // canonical paths of the files being walked
    std::set<std::string> visited;
    std::set<std::string> reached;
};

} // namespace zivorev::check
