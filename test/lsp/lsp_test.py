#!/usr/bin/env python3
"""zivorev-lsp driven through its standard streams with real JSON-RPC sessions.

    lsp_test.py ZIVOREV_LSP

One session goes through the life of a server: requests before initialize, initialize, opening a
script that includes a library, every request the server answers (hover, definition, references,
document symbols, completion, signature help, formatting), edits, malformed messages, an unknown
method, a closed document, shutdown and exit. Shorter sessions check how the server ends.
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_client import Client  # noqa: E402

SERVER = os.path.abspath(sys.argv[1])
# Under AddressSanitizer a parse that unwinds from hundreds of megabytes of stack leaves it
# marked, and the next parse is reported falsely: the deepest documents are left out there.
SANITIZED = "--sanitized" in sys.argv[2:]
failures = []


def check(what, ok, detail=""):
    if not ok:
        failures.append(what)
        print("FAIL: %s %s" % (what, detail))


# The library: its top-level print is dropped when it is included (ZV102).
LIB = """\
// Doubles a number.
int twice(int y) {
    return y * 2;
}
print("loaded");
"""

# Line numbers in the comments are physical, from 0, as the protocol counts them.
MAIN = """\
include("lib/util.vok");
// Adds one to x.
int inc(int x) {
    return x + 1;
}
string banner = "two
lines";
print(late(1));
int late(int v) {
    return v;
}
array grid 10;
set(grid, 0, inc(2));
global int total = 0;
int addTo(int amount) {
    total = total + amount;
    return report();
}
int report() {
    print(total + get(grid, 0));
    return random(1, twice(3));
}
int other() {
    int total = 5;
    return report();
}
"""
# 0 include, 2 inc, 5-6 the string, 7 print(late(1)) (ZV101), 8 late, 11 grid, 13 total,
# 14 addTo, 18 report, 19 print(total ...), 20 random(...), 22 other, 23 its local total.


def frame(body):
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def pos(line, character):
    return {"line": line, "character": character}


def at_text(text, needle, nth=0, shift=0):
    """The position of the nth occurrence of `needle` in `text`, plus `shift` columns."""
    index = -1
    for _ in range(nth + 1):
        index = text.index(needle, index + 1)
    line = text.count("\n", 0, index)
    column = index - (text.rfind("\n", 0, index) + 1)
    return pos(line, column + shift)


def main():
    work = tempfile.mkdtemp()
    try:
        return session(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def session(work):
    os.makedirs(os.path.join(work, "lib"))
    with open(os.path.join(work, "lib", "util.vok"), "w") as f:
        f.write(LIB)
    main_path = os.path.join(work, "main.vok")
    with open(main_path, "w") as f:
        f.write(MAIN)
    uri = "file://" + main_path
    lib_uri = "file://" + os.path.join(work, "lib", "util.vok")
    doc = {"textDocument": {"uri": uri}}

    c = Client(SERVER, cwd=work)
    r = c.call("textDocument/hover", dict(doc, position=pos(0, 0)))
    check("a request before initialize is refused", r.get("error", {}).get("code") == -32002, r)

    r = c.call("initialize", {"processId": None, "rootUri": None, "capabilities": {}})
    caps = r["result"]["capabilities"]
    for name in ["hoverProvider", "definitionProvider", "referencesProvider",
                 "documentSymbolProvider", "completionProvider", "signatureHelpProvider"]:
        check("initialize offers " + name, name in caps, caps)
    check("positions count UTF-16 units by default", caps.get("positionEncoding") == "utf-16")
    check("edits arrive as ranges", caps["textDocumentSync"]["change"] == 2)
    c.notify("initialized", {})
    r = c.call("initialize", {"capabilities": {}})
    check("a second initialize is refused", r.get("error", {}).get("code") == -32600, r)

    # Opening: the checker's findings for the document and for the file it includes.
    c.notify("textDocument/didOpen", {"textDocument": {
        "uri": uri, "languageId": "vok", "version": 1, "text": MAIN}})
    found = c.diagnostics(uri)
    codes = [(d["code"], d["range"]["start"]["line"], d["severity"]) for d in found]
    check("open: the call before its definition, on its physical line past a two-line string",
          ("ZV101", 7, 2) in codes, found)
    late = [d for d in found if d["code"] == "ZV101"]
    check("a finding's range covers its line's tokens",
          late and late[0]["range"] == {"start": pos(7, 0), "end": pos(7, 15)}, late)
    check("findings carry the checker's words",
          late and late[0]["source"] == "zivorev-check" and "late" in late[0]["message"], late)
    lib_found = c.diagnostics(lib_uri)
    check("open: the included file's findings are published for it",
          [(d["code"], d["range"]["start"]["line"]) for d in lib_found] == [("ZV102", 4)],
          lib_found)

    # Hover: (what, position, texts the hover must hold)
    hovers = [
        ("a built-in's signature and description", at_text(MAIN, "random", shift=2),
         ["random(low, high)", "a random int from low to high, both included"]),
        ("a function's signature and the comment above it", at_text(MAIN, "inc(2)"),
         ["int inc(int x)", "Adds one to x.", "line 3"]),
        ("a function from an included file", at_text(MAIN, "twice"),
         ["int twice(int y)", "Doubles a number.", "lib/util.vok", "line 2"]),
        ("a variable's type and where it is declared", at_text(MAIN, "banner"),
         ["string banner", "line 6"]),
        ("a parameter", at_text(MAIN, "x + 1"), ["int x", "Parameter of `inc`"]),
        ("an array", at_text(MAIN, "grid", 2, 1), ["array grid 10", "line 12"]),
        ("every declaration dynamic scoping reaches", at_text(MAIN, "total + get"),
         ["global int total", "line 14", "int total", "Local to `other`", "line 24"]),
        ("the include's file", at_text(MAIN, "lib/util", shift=3), ["Includes", "util.vok"]),
    ]
    for what, where, texts in hovers:
        r = c.call("textDocument/hover", dict(doc, position=where))
        value = ((r.get("result") or {}).get("contents") or {}).get("value", "")
        missing = [t for t in texts if t not in value]
        check("hover: " + what, not missing, "missing %r in %r" % (missing, value))
    r = c.call("textDocument/hover", dict(doc, position=pos(3, 2)))
    check("hover on white space is empty", r.get("result") is None, r)

    # Definition: (what, position, [(uri, line)])
    definitions = [
        ("a function across the include", at_text(MAIN, "twice"), [(lib_uri, 1)]),
        ("a function defined later", at_text(MAIN, "late(1)"), [(uri, 8)]),
        ("a variable reached by two declarations", at_text(MAIN, "total + get"),
         [(uri, 13), (uri, 23)]),
        ("an array", at_text(MAIN, "grid, 0)"), [(uri, 11)]),
        ("the included file", at_text(MAIN, "lib/"), [(lib_uri, 0)]),
    ]
    for what, where, want in definitions:
        r = c.call("textDocument/definition", dict(doc, position=where))
        got = [(l["uri"], l["range"]["start"]["line"]) for l in r.get("result") or []]
        check("definition: " + what, sorted(got) == sorted(want), got)

    r = c.call("textDocument/references",
               dict(doc, position=at_text(MAIN, "report"), context={"includeDeclaration": True}))
    got = sorted(l["range"]["start"]["line"] for l in r["result"])
    check("references of a function, its definition included", got == [16, 18, 24], got)
    r = c.call("textDocument/references",
               dict(doc, position=at_text(MAIN, "report"), context={"includeDeclaration": False}))
    check("references without the definition", len(r["result"]) == 2, r)

    r = c.call("textDocument/documentSymbol", doc)
    symbols = [(s["name"], s["kind"]) for s in r["result"]]
    want = [("inc", 12), ("banner", 13), ("late", 12), ("grid", 18), ("total", 13),
            ("addTo", 12), ("report", 12), ("other", 12)]
    check("document symbols: functions, globals and arrays", symbols == want, symbols)

    r = c.call("textDocument/completion", dict(doc, position=at_text(MAIN, "return x", shift=7)))
    items = {i["label"]: i for i in r["result"]["items"]}
    for label, detail in [("while", None), ("random", "random(low, high)"),
                          ("str_to_int", "str_to_int(s)"), ("twice", "int twice(int y)"),
                          ("x", "int x"), ("grid", "array grid 10"), ("banner", "string banner")]:
        check("completion offers " + label, label in items and
              (detail is None or items[label].get("detail") == detail), items.get(label))
    check("completion inside a function leaves out another's locals", "v" not in items)

    for what, where, label, active in [
            ("a built-in's second parameter", at_text(MAIN, "twice(3)"), "random(low, high)", 1),
            ("a user function's parameter", at_text(MAIN, "2));"), "int inc(int x)", 0)]:
        r = c.call("textDocument/signatureHelp", dict(doc, position=where))
        result = r.get("result") or {}
        sig = (result.get("signatures") or [{}])[result.get("activeSignature", 0)]
        check("signature help: " + what,
              sig.get("label") == label and result.get("activeParameter") == active, result)

    r = c.call("textDocument/formatting", dict(doc, options={"tabSize": 4, "insertSpaces": True}))
    check("formatting answers with a list of edits", isinstance(r.get("result"), list), r)
    messy_uri = "file://" + os.path.join(work, "messy.vok")
    messy = {"textDocument": {"uri": messy_uri}}
    c.notify("textDocument/didOpen", {"textDocument": {
        "uri": messy_uri, "languageId": "vok", "version": 1, "text": "int  x=1;\nprint( x );\n"}})
    r = c.call("textDocument/formatting", dict(messy, options={"tabSize": 4, "insertSpaces": True}))
    edits = r.get("result") or []
    check("formatting lays the document out as the formatter does",
          len(edits) == 1 and edits[0]["newText"] == "int x = 1;\nprint(x);\n" and
          edits[0]["range"] == {"start": pos(0, 0), "end": pos(2, 0)}, r)
    c.notify("textDocument/didChange", {"textDocument": {"uri": messy_uri, "version": 2},
                                        "contentChanges": [{"text": "int x = 1;\nprint(x);\n"}]})
    r = c.call("textDocument/formatting", dict(messy, options={"tabSize": 4, "insertSpaces": True}))
    check("formatting a laid-out document gives no edits", r.get("result") == [], r)
    c.notify("textDocument/didClose", messy)

    # Edits: a syntax error is placed at its token, then the fix clears it.
    c.notifications = []
    c.notify("textDocument/didChange", {
        "textDocument": {"uri": uri, "version": 2},
        "contentChanges": [{"range": {"start": pos(11, 0), "end": pos(11, 0)},
                            "text": "int broken = 1 +;\n"}]})
    found = c.diagnostics(uri)
    errors = [d for d in found if d["severity"] == 1]
    check("change: a syntax error at its token",
          [(d["code"], d["range"]) for d in errors] ==
          [("ZV001", {"start": pos(11, 16), "end": pos(11, 17)})], found)
    shifted = at_text(MAIN, "inc(2)")
    r = c.call("textDocument/hover", dict(doc, position=pos(shifted["line"] + 1,
                                                          shifted["character"])))
    value = ((r.get("result") or {}).get("contents") or {}).get("value", "")
    check("hover still works after a syntax error", "int inc(int x)" in value, r)
    c.notifications = []
    fixed = MAIN.replace("print(late(1));\n", "") + "print(\"é😀\" + inc(1));\n"
    c.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 3},
                                        "contentChanges": [{"text": fixed}]})
    found = c.diagnostics(uri)
    check("change: the whole text replaced, the error and the early call go",
          not [d for d in found if d["code"] in ("ZV001", "ZV101")], found)
    line = fixed.count("\n") - 1
    r = c.call("textDocument/hover", dict(doc, position=pos(line, 15)))
    value = ((r.get("result") or {}).get("contents") or {}).get("value", "")
    check("columns count UTF-16 units", "int inc(int x)" in value, r)

    # Saving checks again, with the included file as it now is on disk.
    with open(os.path.join(work, "lib", "util.vok"), "w") as f:
        f.write(LIB.replace('print("loaded");\n', ""))
    c.notifications = []
    c.notify("textDocument/didSave", doc)
    check("save: findings of the included file checked again", c.diagnostics(lib_uri) == [])

    # An included file open in the editor is read from there, as its text changes.
    c.notify("textDocument/didOpen", {"textDocument": {
        "uri": lib_uri, "languageId": "vok", "version": 1,
        "text": LIB + "int thrice(int z) {\n    return z * 3;\n}\n"}})
    fixed += "print(thrice(2));\n"
    c.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 4},
                                        "contentChanges": [{"text": fixed}]})
    thrice = pos(fixed.count("\n") - 1, 7)
    r = c.call("textDocument/hover", dict(doc, position=thrice))
    value = ((r.get("result") or {}).get("contents") or {}).get("value", "")
    check("an open included file: its unsaved text", "int thrice(int z)" in value, r)
    c.notify("textDocument/didChange", {"textDocument": {"uri": lib_uri, "version": 2},
                                        "contentChanges": [{"text": LIB}]})
    r = c.call("textDocument/hover", dict(doc, position=thrice))
    check("an open included file: its next text", r.get("result") is None, r)
    c.notify("textDocument/didClose", {"textDocument": {"uri": lib_uri}})

    # Malformed messages and unknown methods: an error each, and the session goes on.
    bad = [
        ("a body that is not JSON", frame(b"{nope"), -32700),
        ("a header without Content-Length", b"Content-Type: x\r\n\r\n", -32700),
        ("a Content-Length that is not a number", b"Content-Length: 1x\r\n\r\n", -32700),
        ("a message that is no object", frame(b"[1,2]"), -32600),
        ("a request without jsonrpc", frame(b'{"id":7,"method":"hover"}'), -32600),
        ("a body of invalid UTF-8", frame(b'{"jsonrpc":"2.0","id":7,"method":"\xff"}'), -32700),
    ]
    for what, raw, code in bad:
        c.send_raw(raw)
        message = c.next_reply()
        check("malformed: " + what, message.get("error", {}).get("code") == code and
              message.get("id", "absent") in (None, 7), message)
    r = c.call("textDocument/hover", {"textDocument": {"uri": uri}, "position": {"line": "x"}})
    check("parameters of the wrong type", r.get("error", {}).get("code") == -32602, r)
    r = c.call("workspace/nothingLikeThis", {})
    check("an unknown method", r.get("error", {}).get("code") == -32601, r)
    c.notify("$/somethingUnknown", {})
    c.notify("unknown/notification", {"x": 1})

    # A document of any bytes: no crash, an answer to every request.
    odd = "\x00\x01#$ \u00ff\ufeff int\tx = \"\\\n{{{{ (( ,, print(round(" + "(" * 2000
    odd_uri = "file://" + os.path.join(work, "odd.vok")
    c.notify("textDocument/didOpen", {"textDocument": {
        "uri": odd_uri, "languageId": "vok", "version": 1, "text": odd}})
    odd_doc = {"textDocument": {"uri": odd_uri}}
    for method, extra in [("textDocument/hover", {"position": pos(0, 12)}),
                          ("textDocument/definition", {"position": pos(0, 12)}),
                          ("textDocument/references", {"position": pos(0, 12)}),
                          ("textDocument/documentSymbol", {}),
                          ("textDocument/completion", {"position": pos(1, 30)}),
                          ("textDocument/signatureHelp", {"position": pos(1, 30)}),
                          ("textDocument/hover", {"position": pos(999, 999)})]:
        r = c.call(method, dict(odd_doc, **extra))
        check("any bytes: " + method + " answers", "result" in r, r)
    found = c.diagnostics(odd_uri)
    check("any bytes: the lexical error is reported", [d["code"] for d in found] == ["ZV001"],
          found)

    # Documents nested as deep as the parser takes and deeper, and a line of 200,000 operators.
    deep = [
        ("parentheses", "int x = " + "(" * 300000 + "1" + ")" * 300000 + ";\n"),
        ("negations", "bool b = " + "!" * 300000 + "true;\n"),
        ("definitions", "int f(int a) {" * 20000 + "}" * 20000),
        ("an unclosed call", "print(" + "(" * 300000),
        ("a long sum", "int x = " + " + ".join(["1"] * 200000) + ";\n"),
    ]
    for what, text in ([] if SANITIZED else deep):
        deep_uri = "file://" + os.path.join(work, "deep.vok")
        c.notify("textDocument/didOpen", {"textDocument": {
            "uri": deep_uri, "languageId": "vok", "version": 1, "text": text}})
        deep_doc = {"textDocument": {"uri": deep_uri}}
        for method in ["textDocument/hover", "textDocument/completion",
                       "textDocument/signatureHelp", "textDocument/documentSymbol",
                       "textDocument/references"]:
            r = c.call(method, dict(deep_doc, position=pos(0, 150000)))
            check("deep: %s: %s answers" % (what, method), "result" in r, r)
        c.notify("textDocument/didClose", deep_doc)

    # A closed document: its findings are withdrawn, requests for it get an empty result.
    c.notifications = []
    c.notify("textDocument/didClose", doc)
    check("close: the findings are withdrawn", c.diagnostics(uri) == [])
    for method in ["textDocument/hover", "textDocument/definition", "textDocument/completion"]:
        r = c.call(method, dict(doc, position=pos(2, 5)))
        check("closed document: " + method + " is empty", r.get("result") is None, r)

    r = c.call("shutdown")
    check("shutdown answers null", "result" in r and r["result"] is None, r)
    r = c.call("textDocument/hover", dict(odd_doc, position=pos(0, 0)))
    check("a request after shutdown is refused", r.get("error", {}).get("code") == -32600, r)
    c.notify("exit")
    check("exit after shutdown ends with status 0", c.close() == 0)

    # How else a session can end.
    for what, steps, status in [
            ("exit without shutdown", ["initialize", "exit"], 1),
            ("the input ends", ["initialize"], 1),
            ("the input ends at once", [], 1),
            ("the input ends inside a message too large to hold",
             ["initialize", b"Content-Length: 999999999999\r\n\r\n{"], 1)]:
        s = Client(SERVER, cwd=work)
        for step in steps:
            if step == "initialize":
                s.call("initialize", {"capabilities": {}})
            elif isinstance(step, bytes):
                s.send_raw(step)
            else:
                s.notify(step)
        check(what + ": status %d" % status, s.close() == status)

    # A client that offers UTF-8 gets it: columns are bytes then.
    s = Client(SERVER, cwd=work)
    r = s.call("initialize", {"capabilities": {"general": {"positionEncodings": ["utf-8", "utf-16"]}}})
    check("UTF-8 positions when offered", r["result"]["capabilities"]["positionEncoding"] == "utf-8")
    text = 'string s = "é"; int n = 1;\nprint(n);\n'
    s.notify("textDocument/didOpen", {"textDocument": {
        "uri": uri, "languageId": "vok", "version": 1, "text": text}})
    r = s.call("textDocument/hover", dict(doc, position=pos(0, 21)))
    value = ((r.get("result") or {}).get("contents") or {}).get("value", "")
    check("UTF-8 columns", "int n" in value, r)
    # "\r\n" and a lone "\r" end lines too, as editors count them.
    text = 'int a = 1;\r\nint b = 2;\rprint(a + b);\n'
    s.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 2},
                                        "contentChanges": [{"text": text}]})
    for where, want in [(pos(2, 6), "int a"), (pos(2, 10), "int b"), (pos(1, 4), "int b")]:
        r = s.call("textDocument/hover", dict(doc, position=where))
        value = ((r.get("result") or {}).get("contents") or {}).get("value", "")
        check("line ends of every kind: %r" % (where,), want in value, r)
    s.call("shutdown")
    s.notify("exit")
    s.close()

    if failures:
        print("%d failed" % len(failures))
        return 1
    print("all lsp checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
