#!/usr/bin/env python3
"""The language guide's table of built-in functions against the one zivorev-lsp shows: the same
functions in the same order, each with the same parameters and the same description.

    builtins_test.py ZIVOREV_LSP docs/language.md
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_client import Client  # noqa: E402


def guide_table(path):
    """(signature, description) for each row of the first table under "## 9. Built-in
    functions"."""
    rows, inside = [], False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("## "):
                inside = line.startswith("## 9. Built-in functions")
                continue
            m = re.match(r"^\| `([^`]+)` \| (.*) \|$", line.rstrip("\n")) if inside else None
            if m:
                rows.append((m.group(1).rstrip(";"), m.group(2)))
            elif rows and not line.startswith("|"):
                break
    return rows


def server_table(server):
    """(signature, description) for each built-in the server completes, in its order."""
    c = Client(server)
    c.call("initialize", {"capabilities": {}})
    uri = "file:///builtins-test.vok"
    c.notify("textDocument/didOpen", {"textDocument": {
        "uri": uri, "languageId": "vok", "version": 1, "text": ""}})
    r = c.call("textDocument/completion", {"textDocument": {"uri": uri},
                                           "position": {"line": 0, "character": 0}})
    c.call("shutdown")
    c.notify("exit")
    c.close()
    return [(i["detail"], i["documentation"]["value"]) for i in r["result"]["items"]
            if i["kind"] == 3]


def main():
    guide = guide_table(sys.argv[2])
    server = server_table(sys.argv[1])
    if not guide:
        print("FAIL: no table of built-ins found in " + sys.argv[2])
        return 1
    if guide != server:
        print("FAIL: the guide's table of built-ins and the server's differ")
        for g, s in zip(guide + [None] * len(server), server + [None] * len(guide)):
            if g != s:
                print("  guide:  %r\n  server: %r" % (g, s))
        return 1
    print("the guide's %d built-ins match the server's" % len(guide))
    return 0


if __name__ == "__main__":
    sys.exit(main())
