#include "Diff.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zivorev::fmt {

namespace {

constexpr size_t context = 3;
// Beyond this many differing lines the middle of the texts is shown as one change, so that the
// search (its memory grows with the square of the count) stays small.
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

// The shortest edit from a[a0, a1) to b[b0, b1) (Myers' greedy search, keeping each round's
// furthest reaches to walk back), or nothing when it needs more than maxEdits steps.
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

    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;

    std::vector<Op> ops(head, Op::Same);
    if (!shortestEdit(a, b, head, a.size() - tail, head, b.size() - tail, ops)) {
        ops.insert(ops.end(), a.size() - tail - head, Op::Removed);
        ops.insert(ops.end(), b.size() - tail - head, Op::Added);
    }
    ops.insert(ops.end(), tail, Op::Same);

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
