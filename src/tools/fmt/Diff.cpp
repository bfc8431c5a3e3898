#include "Diff.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zivorev::fmt {

namespace {

constexpr size_t context = 3;
// The shortest edit is searched for only between lines this close; longer stretches are first
// cut at lines that both hold once (see matchRange). Beyond this many differing lines a stretch
// is shown as one change, so that the search (its memory grows with the square of the count)
// stays small.
constexpr size_t searchedLines = 4000;
constexpr int64_t maxEdits = 1000;

// The lines of a text, each with its line break; the last one may have none.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

enum class Op : uint8_t { Same, Removed, Added };

// The shortest edit from a[a0, a1) to b[b0, b1), appended to `ops` (Myers' greedy search,
// keeping each round's furthest reaches to walk back); false when it needs more than maxEdits
// steps.
bool shortestEdit(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b,
                  size_t a0, size_t a1, size_t b0, size_t b1, std::vector<Op>& ops) {
    const int64_t n = int64_t(a1 - a0), m = int64_t(b1 - b0);
    const int64_t limit = std::min(n + m, maxEdits);
    const int64_t offset = limit + 1;
    std::vector<int64_t> v(size_t(2 * limit + 3), 0);
    std::vector<std::vector<int64_t>> trace;
    for (int64_t d = 0; d <= limit; ++d) {
        trace.push_back(v);
        for (int64_t k = -d; k <= d; k += 2) {
            int64_t x;
            if (k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)]))
                x = v[size_t(offset + k + 1)];
            else
                x = v[size_t(offset + k - 1)] + 1;
            int64_t y = x - k;
            while (x < n && y < m && a[a0 + size_t(x)] == b[b0 + size_t(y)]) {
                ++x;
                ++y;
            }
            v[size_t(offset + k)] = x;
            if (x >= n && y >= m) {
                // Walk back through the rounds.
                std::vector<Op> reversed;
                int64_t cx = n, cy = m;
                for (int64_t e = d; e > 0; --e) {
                    const std::vector<int64_t>& pv = trace[size_t(e)];
                    const int64_t ck = cx - cy;
                    int64_t pk;
                    if (ck == -e ||
                        (ck != e && pv[size_t(offset + ck - 1)] < pv[size_t(offset + ck + 1)]))
                        pk = ck + 1;
                    else
                        pk = ck - 1;
                    const int64_t px = pv[size_t(offset + pk)];
                    const int64_t py = px - pk;
                    while (cx > px && cy > py) {
                        reversed.push_back(Op::Same);
                        --cx;
                        --cy;
                    }
                    reversed.push_back(pk == ck + 1 ? Op::Added : Op::Removed);
                    cx = px;
                    cy = py;
                }
                while (cx > 0 && cy > 0) {
                    reversed.push_back(Op::Same);
                    --cx;
                    --cy;
                }
                ops.insert(ops.end(), reversed.rbegin(), reversed.rend());
                return true;
            }
        }
    }
    return false;
}

// Lines that stand exactly once in a[a0, a1) and once in b[b0, b1), as (a index, b index) in the
// order of a, cut down to the longest run that is in order in b too (patience sorting).
std::vector<std::pair<size_t, size_t>> uniqueAnchors(const std::vector<std::string_view>& a,
                                                     const std::vector<std::string_view>& b,
                                                     size_t a0, size_t a1, size_t b0, size_t b1) {
    struct Seen {
        size_t countA = 0, countB = 0, atA = 0, atB = 0;
    };
    std::unordered_map<std::string_view, Seen> seen;
    for (size_t i = a0; i < a1; ++i) {
        Seen& s = seen[a[i]];
        ++s.countA;
        s.atA = i;
    }
    for (size_t j = b0; j < b1; ++j) {
        auto it = seen.find(b[j]);
        if (it == seen.end()) continue;
        ++it->second.countB;
        it->second.atB = j;
    }
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t i = a0; i < a1; ++i) {
        const Seen& s = seen[a[i]];
        if (s.countA == 1 && s.countB == 1) pairs.emplace_back(i, s.atB);
    }
    // Longest increasing run of b indices.
    std::vector<size_t> tails, previous(pairs.size());
    for (size_t k = 0; k < pairs.size(); ++k) {
        auto it = std::lower_bound(tails.begin(), tails.end(), pairs[k].second,
                                   [&](size_t t, size_t b) { return pairs[t].second < b; });
        previous[k] = it == tails.begin() ? SIZE_MAX : *(it - 1);
        if (it == tails.end())
            tails.push_back(k);
        else
            *it = k;
    }
    std::vector<std::pair<size_t, size_t>> run;
    for (size_t k = tails.empty() ? SIZE_MAX : tails.back(); k != SIZE_MAX; k = previous[k])
        run.push_back(pairs[k]);
    std::reverse(run.begin(), run.end());
    return run;
}

// The edit from a[a0, a1) to b[b0, b1), appended to `ops`.
void matchRange(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b,
                size_t a0, size_t a1, size_t b0, size_t b1, std::vector<Op>& ops) {
    size_t head = 0;
    while (a0 + head < a1 && b0 + head < b1 && a[a0 + head] == b[b0 + head])
        ++head;
    ops.insert(ops.end(), head, Op::Same);
    a0 += head;
    b0 += head;
    size_t tail = 0;
    while (a0 < a1 - tail && b0 < b1 - tail && a[a1 - 1 - tail] == b[b1 - 1 - tail])
        ++tail;
    a1 -= tail;
    b1 -= tail;
    if (a0 < a1 && b0 < b1) {
        bool done = false;
        if ((a1 - a0) + (b1 - b0) > searchedLines) {
            auto anchors = uniqueAnchors(a, b, a0, a1, b0, b1);
            // With no line to cut at, the stretches are cut in the middle, in proportion: a
            // longer edit than needed where the cut falls, but each change shown near its place.
            if (anchors.empty() && a1 - a0 >= 2 && b1 - b0 >= 2) {
                const size_t i = a0 + (a1 - a0) / 2;
                const size_t j = b0 + size_t(uint64_t(b1 - b0) * (i - a0) / (a1 - a0));
                matchRange(a, b, a0, i, b0, j, ops);
                matchRange(a, b, i, a1, j, b1, ops);
                done = true;
            } else if (!anchors.empty()) {
                size_t x = a0, y = b0;
                for (const auto& [i, j] : anchors) {
                    matchRange(a, b, x, i, y, j, ops);
                    ops.push_back(Op::Same);
                    x = i + 1;
                    y = j + 1;
                }
                matchRange(a, b, x, a1, y, b1, ops);
                done = true;
            }
        }
        if (!done && !shortestEdit(a, b, a0, a1, b0, b1, ops)) {
            ops.insert(ops.end(), a1 - a0, Op::Removed);
            ops.insert(ops.end(), b1 - b0, Op::Added);
        }
    } else {
        ops.insert(ops.end(), a1 - a0, Op::Removed);
        ops.insert(ops.end(), b1 - b0, Op::Added);
    }
    ops.insert(ops.end(), tail, Op::Same);
}

void appendLine(std::string& out, char mark, std::string_view line) {
    out += mark;
    out.append(line);
    if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

std::string range(size_t start, size_t count) {
    // A hunk that holds no line of a side names the line before it.
    return std::to_string(count == 0 ? start : start + 1) + "," + std::to_string(count);
}

} // namespace

std::string unifiedDiff(std::string_view before, std::string_view after,
                        std::string_view beforeName, std::string_view afterName) {
    if (before == after) return {};
    const std::vector<std::string_view> a = splitLines(before), b = splitLines(after);

    std::vector<Op> ops;
    ops.reserve(a.size() + b.size());
    matchRange(a, b, 0, a.size(), 0, b.size(), ops);

    std::string out = "--- " + std::string(beforeName) + "\n+++ " + std::string(afterName) + "\n";
    // Each hunk: the changes and up to `context` unchanged lines around them; hunks closer than
    // twice that are one.
    size_t i = 0, ai = 0, bi = 0;
    while (i < ops.size()) {
        if (ops[i] == Op::Same) {
            ++i;
            ++ai;
            ++bi;
            continue;
        }
        const size_t lead = std::min(context, std::min(ai, bi));
        size_t start = i - lead, end = i;
        for (;;) {
            while (end < ops.size() && ops[end] != Op::Same)
                ++end;
            size_t same = end;
            while (same < ops.size() && ops[same] == Op::Same)
                ++same;
            if (same < ops.size() && same - end <= 2 * context) {
                end = same;
                continue;
            }
            end = std::min(same, end + context);
            break;
        }
        size_t aStart = ai - lead, bStart = bi - lead, aCount = 0, bCount = 0;
        for (size_t j = start; j < end; ++j) {
            if (ops[j] != Op::Added) ++aCount;
            if (ops[j] != Op::Removed) ++bCount;
        }
        out += "@@ -" + range(aStart, aCount) + " +" + range(bStart, bCount) + " @@\n";
        size_t x = aStart, y = bStart;
        for (size_t j = start; j < end; ++j) {
            switch (ops[j]) {
            case Op::Same:
                appendLine(out, ' ', a[x++]);
                ++y;
                break;
            case Op::Removed:
                appendLine(out, '-', a[x++]);
                break;
            case Op::Added:
                appendLine(out, '+', b[y++]);
                break;
            }
        }
        i = end;
        ai = x;
        bi = y;
    }
    return out;
}

} // namespace zivorev::fmt
