#include "Spelling.h"

#include <algorithm>

namespace zivorev {

namespace {

// The optimal string alignment distance: insertions, deletions, substitutions and swaps of
// neighbours, each counting one.
size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

} // namespace

std::string closestWord(std::string_view word, const std::vector<std::string>& candidates) {
    // Names are short; a long one is compared with nothing, so that a report stays cheap.
    constexpr size_t longest = 64;
    if (word.empty() || word.size() > longest) return {};
    const size_t allowed = word.size() <= 4 ? 1 : 2;
    std::string best;
    size_t bestDistance = allowed + 1;
    bool tied = false;
    for (const std::string& candidate : candidates) {
        if (candidate == word) return {};
        if (candidate.size() > word.size() + allowed || candidate.size() + allowed < word.size())
            continue;
        const size_t distance = editDistance(word, candidate);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
            tied = false;
        } else if (distance == bestDistance && candidate != best) {
            tied = true;
        }
    }
    return bestDistance <= allowed && !tied ? best : std::string();
}

const std::vector<std::string>& keywordWords() {
    static const std::vector<std::string> words = {
        "print", "input", "round", "random", "vok",     "int",   "float",  "string",
        "bool",  "void",  "true",  "false",  "while",   "for",   "if",     "else",
        "array", "set",   "get",   "size",   "include", "using", "return", "global"};
    return words;
}

} // namespace zivorev
