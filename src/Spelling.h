#pragma once
// Which known word a misspelt one was meant to be, for the hints of error reports.
#include <string>
#include <string_view>
#include <vector>

namespace zivorev {

// The word of `candidates` closest to `word`: at most one edit away (a byte added, dropped or
// changed, or two neighbours swapped) for a word of up to four bytes, two for a longer one. Empty
// when none is that close, when two differ by as few edits, or when `word` is itself a candidate.
std::string closestWord(std::string_view word, const std::vector<std::string>& candidates);

// The words of the language a statement or a call may be misspelt from.
const std::vector<std::string>& keywordWords();

} // namespace zivorev
