#!/usr/bin/env python3
"""How fast zivorev-lsp answers on a large document (a benchmark, not a test).

    benchmark.py ZIVOREV_LSP [LINES]      (LINES: 100000)

Opens a generated script of LINES lines (functions calling each other, globals, arrays, loops),
waits for its findings, then times hovers at its end and in its middle, a definition, completion
and an edit followed by the next hover (which analyses the changed text again). Prints the
times in milliseconds.
"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_client import Client  # noqa: E402


def script(lines):
    out = ["global int total = 0;", "array cells 100;"]
    n = 0
    while len(out) < lines - 12:
        out += [
            "// Step %d of the chain." % n,
            "int step%d(int x) {" % n,
            "    int y = x * 2 + %d;" % n,
            "    for (int i = 0; i < 3; i++) {",
            "        y = y + i;",
            "    }",
            "    set(cells, %d, y);" % (n % 100),
            "    return y + total;",
            "}",
            "total = total + step%d(%d);" % (n, n),
        ]
        n += 1
    out += ["int last = step0(1) + step%d(2);" % (n - 1), "print(last);"]
    return "\n".join(out) + "\n", n


def timed(c, method, params, repeat=20):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        r = c.call(method, params)
        times.append((time.perf_counter() - start) * 1000)
        assert "result" in r, r
    return statistics.median(times), max(times)


def main():
    lines = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    text, functions = script(lines)
    uri = "file:///tmp/zivorev-lsp-benchmark.vok"
    doc = {"textDocument": {"uri": uri}}
    c = Client(sys.argv[1], timeout=600)
    c.call("initialize", {"capabilities": {}})
    start = time.perf_counter()
    c.notify("textDocument/didOpen", {"textDocument": {
        "uri": uri, "languageId": "vok", "version": 1, "text": text}})
    c.diagnostics(uri)
    opened = (time.perf_counter() - start) * 1000
    count = text.count("\n")
    end_line = count - 2
    print("document: %d lines, %d functions, %d bytes" % (count, functions, len(text)))
    print("open until findings:         %8.1f ms" % opened)
    for what, method, where in [
            ("hover at the end (function)", "textDocument/hover", (end_line, 25)),
            ("hover in the middle (local)", "textDocument/hover", (count // 2 // 10 * 10 + 4, 8)),
            ("hover on a global", "textDocument/hover", (0, 12)),
            ("definition at the end", "textDocument/definition", (end_line, 25)),
            ("completion at the end", "textDocument/completion", (end_line, 0))]:
        median, worst = timed(c, method, dict(doc, position={"line": where[0],
                                                             "character": where[1]}))
        print("%-28s %8.2f ms median, %.2f ms worst" % (what + ":", median, worst))
    # An edit: the next request analyses the new text; the findings follow it.
    c.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 2},
                                        "contentChanges": [{"range": {
                                            "start": {"line": 1, "character": 0},
                                            "end": {"line": 1, "character": 0}},
                                            "text": "int added = 1;\n"}]})
    start = time.perf_counter()
    r = c.call("textDocument/hover", dict(doc, position={"line": end_line + 1, "character": 25}))
    print("hover right after an edit:   %8.1f ms" % ((time.perf_counter() - start) * 1000))
    assert r.get("result"), r
    c.call("shutdown")
    c.notify("exit")
    c.close()


if __name__ == "__main__":
    main()
