#!/usr/bin/env python3
"""Random .vok programs for differential testing of two zivorev builds.

Each seed gives one program (main.vok) and, often, library files that it includes. The programs
are meant to run, print a lot and usually finish, so that two interpreters can be compared on
what they print; a minority ends in a runtime error on purpose, at a varied line.

How the programs stay meaningful:
- A fixed pool of shared names (a, b, c: numbers; x, y: floats; s, t: strings; p, q: bools) is
  declared at the top. Functions read, assign, redeclare and globally declare these names, so
  which binding a name finds depends on the chain of callers, yet a read never misses.
- Loop counters and recursion depths use reserved names that nothing else assigns, so every loop
  and every recursion ends.
- A rough cost estimate per function keeps the total work of a program small.

Usage:
  gen_programs.py --seed N --out DIR      write DIR/main.vok and its libraries
  gen_programs.py --seed N                print main.vok to standard output
"""

import argparse
import os
import random
import sys

INT_LITERALS = ["0", "1", "2", "3", "5", "7", "10", "13", "100", "255", "1000", "65535",
                "46340", "46341", "99999", "1000000", "2147483647", "2147483646", "007",
                "00", "0001"]
# Literals that only work as text: they fail the moment integer arithmetic converts them.
RISKY_INT_LITERALS = ["2147483648", "4294967296", "99999999999"]
FLOAT_LITERALS = ["0.0", "0.5", "1.5", "2.50", "0.1", "0.2", "0.3", "3.14159", "2.0", "10.0",
                  "0.0000001", "0.0000005", "0.0000015", "0.0000004999", "0.0078125",
                  "0.0234375", "1.0078125", "0.5078125", "2.0000005", "1000000.0000005",
                  "1234567.891", "9999999.9999995", "2147483647.5", "2147483648.0",
                  "2147483646.9999999", "4294967296.5", "123456789012345678901234.5",
                  "0.1234567890123456789", "1.0000005", "100.000", "007.50", "0.00",
                  "1.7976931348623157", "4503599627370496.5", "9007199254740993.0",
                  "0.9999995", "0.0000000000000000001", "65536.0", "1.0",
                  # where six exact decimals stop fitting in a double's 53 bits
                  "9007199254.740992", "9007199254.7409925", "4503599627.3704965",
                  "8589934592.0000005", "17179869184.000001", "1099511627776.5",
                  "0.0000025", "0.0000035", "2.5000005", "1000.0000005"]
NUMERIC_STRINGS = ["5", "42abc", " -7", "007", "3.9", "1e3", "0x1A", "-0", "+5", "10", "9",
                   "\\t12", "1.5e2x", ".5", "5.", "0.1", "2147483647", "-2147483648",
                   "0.0000005", "1e-5", "123456789.123456789", " 3", "0", "2.5", "-2.5"]
# Those of them that the integer conversion takes too.
INT_STRINGS = [t for t in NUMERIC_STRINGS if t.lstrip(" \\t+-")[:1].isdigit()]
# Strings that convert only partly or not at all; some of them fail stod or stoi.
TEXT_STRINGS = ["", "abc", "Z", "a", "ab", "abd", "true", "false", "hello world", " ", "-",
                "+", "x1", "n=", "\\n", "\\\"q\\\"", "caf\\\\e", "{}",
                "two\nlines",  # a raw line break: the lines of later tokens shift
                # bytes past 127 sort after every ASCII byte
                "\u00e9t\u00e9", "z", "~", "\u00ff", "a\u00e9", "\u65e5\u672c"]
RISKY_STRINGS = ["inf", "-inf", "nan", "NaN", "infinity", "2147483648", "-2147483649", "1e400",
                 "1e-400", "0x", "99999999999"]
JSON_TEXTS = ["{\\\"update_id\\\":7,\\\"message\\\":{\\\"chat\\\":{\\\"id\\\":42,\\\"x\\\":1},"
              "\\\"text\\\":\\\"hi there\\\"}}",
              "{\\\"update_id\\\":8,\\\"update_id\\\":9,}",
              "{\\\"text\\\":\\\"a\\\\\\\"b\\\"}"]

SHARED = {"a": "int", "b": "int", "c": "int", "x": "float", "y": "float", "s": "string",
          "t": "string", "p": "bool", "q": "bool"}
NUM_NAMES = ["a", "b", "c", "x", "y"]
INT_NAMES = ["a", "b", "c"]
STR_NAMES = ["s", "t"]
BOOL_NAMES = ["p", "q"]
# Arrays keep one size per name wherever they are declared, so that an index that fits one
# binding fits every binding the name can find.
ARRAY_SIZES = {"ga": 3, "gb": 5, "gc": 8, "gd": 20, "ge": 0, "gf": 1}
RECURSION_DEPTH = 8  # deepest d passed to a function that calls itself once a level
BRANCHING_DEPTH = 4  # deepest d passed to a function that calls itself twice a level
FUNCTION_BUDGET = 150  # statements one call of a function may execute, callees included
# Data an int variable can carry besides plain integer text; the integer conversion takes its
# leading digits.
ODD_INT_DATA = ['"007"', '"2.5"', '"-0"', '" 5"', '"+5"', '"3.9"', '"1e3"', '"0x1A"', '"12abc"',
                '"\\t7"', '"-2147483648"', '"2147483647"', "2.5", "3.9", "(0.0 - 2.5)",
                "0.0000001", '"0"', "007", '"-7.9"', '"00000000000000000001"', "1000000.5",
                '" -0"', "2147483647.9"]
# The same for a float variable; the floating conversion takes hex, exponents and inf.
ODD_FLOAT_DATA = ['"1e3"', '"0x1A"', '"inf"', '"-0"', '" 2.5"', '"1e-5"', '"nan"', "5", "007",
                  '"0x1p3"', '"1E2"', '"+.5"', '"5."', '"infinity"', '"-inf"', '"1e308"',
                  '"12abc"', '"0.1e1"', '"  -3"', "a", '"9007199254740993"', '"1e22"',
                  '"2.2250738585072014e-308"', '"0.30000000000000004"']
CHAIN_OPERANDS = ["1.1", "0.9", "3.0", "7.0", "0.0000005", "0.000001", "1000000.0", "0.5",
                  "1.0000001", "(0.0 - 1.0)", "2", "10", "0.1", "1024.0", "0.0078125",
                  "1000000000000.0", "0.0000001", "3.7", "(0.0 - 0.0000001)", "1.0"]
SCALES = ["0.000000000001", "0.0000001", "0.000001", "0.001", "1000.0", "1000000.0",
          "1000000000.0", "1" + "0" * 15 + ".0", "1" + "0" * 20 + ".0", "1" + "0" * 40 + ".0",
          "1" + "0" * 100 + ".0", "1" + "0" * 300 + ".0", "1" + "0" * 308 + ".0",
          "0." + "0" * 300 + "1"]
# A literal this small is below the normal range: reading it fails with "stod".
SUBNORMAL = "0." + "0" * 320 + "1"
# int-typed values whose texts are not the plain decimal form of a 32-bit integer
ODD_INTS = ["2147483648", "4294967296", "007", "00", "(0 - 2147483647 - 1)", "99999999999",
            "(2147483647 + 1)", "(46341 * 46341)", "(0 - 0)", "(65536 * 65536)"]
INT_ARRAYS = {"ga", "gb", "gd"}  # hold int values only, except by a deliberate error


class Func:
    def __init__(self, name, ret, params, recursive, cost, order):
        self.order = order
        self.name = name
        self.ret = ret
        self.params = params  # list of (type, name)
        self.recursive = recursive
        self.cost = cost


class Gen:
    def __init__(self, seed, libs_allowed=True, repeated_params=True, kind=None):
        self.repeated_params = repeated_params
        self.kind = kind  # "general", "sweep" or "scope" for one kind only; None mixes them
        self.r = random.Random(seed)
        self.seed = seed
        self.funcs = []  # callable functions, in definition order
        self.arrays = {}  # name -> (size, int_only)
        self.lines = []
        self.indent = 0
        self.files = {}  # relative path -> text
        self.libs_allowed = libs_allowed
        self.lib_count = 0
        self.err_rate = self.r.choice([0.0, 0.0, 0.001, 0.003, 0.008])
        self.in_lib = 0
        self.next_order = 0

    # ---- small helpers -------------------------------------------------------------------
    def chance(self, p):
        return self.r.random() < p

    def pick(self, seq):
        return self.r.choice(seq)

    def emit(self, text):
        if len(text) > 30 and self.chance(0.06):
            text = self.split_line(text)
        self.lines.append("    " * self.indent + text)

    def split_line(self, text):
        """Breaks a statement after a "+" or "," outside string literals, so that errors are
        also raised by statements that span lines."""
        spots, quoted, escaped = [], False, False
        for i, ch in enumerate(text):
            if quoted:
                if escaped:
                    escaped = False
                elif ch == "\\":
                    escaped = True
                elif ch == '"':
                    quoted = False
            elif ch == '"':
                quoted = True
            elif ch in "+," and text[i + 1:i + 2] == " ":
                spots.append(i + 1)
        if not spots:
            return text
        at = self.pick(spots)
        return text[:at] + "\n" + "    " * (self.indent + 1) + text[at + 1:]

    def risky(self, scale=1.0):
        return self.chance(self.err_rate * scale)

    # ---- expressions ---------------------------------------------------------------------
    # ctx: dict with 'locals' (name -> kind), 'loopvars', 'func' (Func or None), 'depth' name
    def int_leaf(self, ctx):
        k = self.r.random()
        if k < 0.3:
            lit = self.pick(INT_LITERALS)
            if self.risky(3):
                lit = self.pick(RISKY_INT_LITERALS)
            return lit
        if k < 0.5 and ctx["loopvars"]:
            return self.pick(ctx["loopvars"])
        if k < 0.75:
            return self.pick(INT_NAMES + ctx.get("int_locals", []))
        if k < 0.8:
            return "str_to_int(%s)" % self.str_expr(ctx, 1)
        if k < 0.85:
            if self.risky(3):
                return "round(%s)" % self.num_expr(ctx, 1)
            return "round(%s)" % self.pick(FLOAT_LITERALS[:20] + [
                '"7 apples"', "(0.0 - 2.5)", '"-0.5"', '" 2.5"', '"0x10"', "2147483646.5",
                "(0.0 - 2147483648.4)", '"1e9"'])
        if k < 0.9 and self.arrays:
            return self.array_get(ctx, want_int=True)
        if k < 0.95:
            return "%s++" % self.pick(INT_NAMES)
        if ctx.get("depth"):
            return ctx["depth"]
        return self.pick(INT_LITERALS)

    def float_leaf(self, ctx):
        k = self.r.random()
        if k < 0.45:
            return self.pick(FLOAT_LITERALS)
        if k < 0.8:
            return self.pick(["x", "y"] + ctx.get("float_locals", []))
        if k < 0.9:
            # ties at the sixth decimal and other exact fractions
            return "(%s / %s)" % (self.int_leaf(ctx), self.pick(["128.0", "3.0", "7.0", "1000000.0",
                                                                    "0.001", "1024.0"]))
        if k < 0.95:
            # magnitudes from far below the sixth decimal to past the largest double
            return "(%s * %s)" % (self.pick(["x", "y", "1.5", "0.1", "(0.0 - 2.5)", "7"]),
                                  SUBNORMAL if self.risky(2) else self.pick(SCALES))
        return "(0.0 - %s)" % self.pick(FLOAT_LITERALS + ["0.0", "0.0000001", "x * 0.0"])

    def divisor(self, ctx, as_float):
        if self.risky(4):
            return self.pick(["0", "(a - a)", "0.0"]) if as_float else self.pick(["0", "(b - b)"])
        if as_float and self.chance(0.15):
            return self.pick(["0.0", "(0.0 - 0.0)", "(x - x)"])
        k = self.r.random()
        if k < 0.5:
            return self.pick(["2", "3", "7", "10", "128", "1000", "65536", "2.0", "0.5", "3.0",
                              "1000000.0", "0.001"])
        # never zero for integer data: |v % 7| <= 6
        return "(%s %% 7 + 8)" % self.int_leaf(ctx)

    def int_expr(self, ctx, depth):
        """A number whose text the integer conversion takes: int arithmetic (wrapping at 2^31
        included) and, rarely, small floats, so that int variables keep working data."""
        if self.risky(2):
            return self.num_expr(ctx, depth)
        return self.num_expr(ctx, depth, intonly=True)

    def num_expr(self, ctx, depth, intonly=False):
        if depth <= 0 or self.chance(0.3):
            k = self.r.random()
            if k < 0.5 or (intonly and k < 0.8):
                return self.int_leaf(ctx)
            if k < 0.85:
                if intonly:
                    return self.pick(["0.5", "2.50", "1.5", "(0.0 - 2.5)", "0.0000005", "3.9"])
                return self.float_leaf(ctx)
            if k < 0.9 and self.funcs:
                c = self.call_expr(ctx, "int" if intonly else "num")
                if c:
                    return c
            if k < 0.95:
                return "(%s)" % self.num_expr(ctx, depth - 1, intonly)
            # numeric strings in arithmetic other than +
            return "(%s - 0)" % self.numeric_string_literal(for_int=True)
        op = self.pick(["+", "-", "*", "/", "%", "+", "-", "*"])
        left = self.num_expr(ctx, depth - 1, intonly)
        if op in "/%":
            right = self.divisor(ctx, self.chance(0.5) and not intonly)
        else:
            right = self.num_expr(ctx, depth - 1, intonly)
        e = "%s %s %s" % (left, op, right)
        if self.chance(0.5):
            e = "(%s)" % e
        if self.chance(0.1):
            e = "-" + e if e.startswith("(") else "-(%s)" % e
        return e

    def numeric_string_literal(self, for_int=False):
        if self.risky(3):
            return '"%s"' % self.pick(RISKY_STRINGS + TEXT_STRINGS)
        if for_int:
            return '"%s"' % self.pick(INT_STRINGS)
        return '"%s"' % self.pick(NUMERIC_STRINGS)

    def str_leaf(self, ctx):
        k = self.r.random()
        if k < 0.3:
            return '"%s"' % self.pick(TEXT_STRINGS + NUMERIC_STRINGS)
        if k < 0.6:
            return self.pick(STR_NAMES + ctx.get("str_locals", []))
        if k < 0.7:
            return '"%s"' % self.pick(RISKY_STRINGS)
        if k < 0.8:
            return 'json_get("%s", "%s")' % (self.pick(JSON_TEXTS),
                                            self.pick(["chat_id", "text", "update_id", "Text"]))
        if k < 0.9 and self.funcs:
            c = self.call_expr(ctx, "str")
            if c:
                return c
        return '"%s"' % self.pick(TEXT_STRINGS)

    def str_expr(self, ctx, depth):
        if depth <= 0 or self.chance(0.35):
            return self.str_leaf(ctx)
        # a join with anything: numbers keep their text, floats their formatted text
        parts = [self.str_leaf(ctx)]
        for _ in range(self.r.randint(1, 3)):
            k = self.r.random()
            if k < 0.4:
                parts.append("(%s)" % self.num_expr(ctx, depth - 1))
            elif k < 0.5:
                parts.append(self.bool_expr(ctx, 0))
            elif k < 0.6 and self.arrays:
                parts.append(self.array_get(ctx, want_int=False))
            else:
                parts.append(self.str_leaf(ctx))
        self.r.shuffle(parts)
        # a join needs a string-typed operand before the numbers add up among themselves
        if not parts[0].startswith('"') and parts[0] not in STR_NAMES:
            parts.insert(0, '""')
        return " + ".join(parts)

    def bool_expr(self, ctx, depth):
        k = self.r.random()
        if k < 0.3:
            return self.pick(["true", "false"])
        if k < 0.6:
            return self.pick(BOOL_NAMES)
        if k < 0.7:
            return "str_contains(%s, %s)" % (self.str_leaf(ctx), self.str_leaf(ctx))
        if k < 0.8:
            # the text of a number held as one: digits, a sign, a point, "e" never
            return "str_contains(%s, \"%s\")" % (self.num_expr(ctx, 1),
                                                 self.pick(["0", "5", ".", "-", "e", "00", "inf"]))
        if k < 0.9:
            return "!" + self.pick(BOOL_NAMES + ["true", "false", "s", "a"])
        return "!(%s)" % self.pick(["s", "t", '"true"', "a"])

    def any_expr(self, ctx, depth=2):
        k = self.r.random()
        if k < 0.5:
            return self.num_expr(ctx, depth)
        if k < 0.8:
            return self.str_expr(ctx, depth)
        if k < 0.9:
            return self.bool_expr(ctx, depth)
        if self.arrays:
            return self.array_get(ctx, want_int=False)
        return self.num_expr(ctx, depth)

    def array_index(self, ctx, size):
        if self.risky(4):
            return self.pick([str(size), "-1", str(size + 5), "2147483647", "a * 1000"])
        k = self.r.random()
        if k < 0.4 and ctx["loopvars"]:
            return "%s %% %d" % (self.pick(ctx["loopvars"]), max(size, 1))
        if k < 0.6:
            return self.pick(['"%d"' % (size - 1), "%d.9" % (size - 1), "0.5"]) if size > 0 else "0"
        return str(self.r.randrange(size)) if size > 0 else "0"

    def array_get(self, ctx, want_int):
        names = [n for n, (sz, io) in self.arrays.items() if sz > 0 and (io or not want_int)]
        if not names:
            return self.pick(INT_LITERALS)
        n = self.pick(names)
        return "get(%s, %s)" % (n, self.array_index(ctx, self.arrays[n][0]))

    def call_args(self, ctx, f):
        args = []
        for (ptype, pname) in f.params:
            if pname == "d":
                args.append(str(self.r.randint(
                    0, BRANCHING_DEPTH if f.recursive == 2 else RECURSION_DEPTH)))
            elif SHARED.get(pname, ptype) == "int":
                args.append(self.int_expr(ctx, 1))
            elif SHARED.get(pname, ptype) == "float":
                args.append(self.num_expr(ctx, 1))
            elif SHARED.get(pname, ptype) == "string":
                args.append(self.str_expr(ctx, 1))
            else:
                args.append(self.any_expr(ctx, 1))
        if self.risky(2):
            args.append("1")
        return args

    def call_expr(self, ctx, want):
        # Only functions first defined before the caller: calls never form a cycle, even when a
        # function is redefined later.
        limit = ctx["func"].order if ctx["func"] is not None else float("inf")
        cands = [f for f in self.funcs if f.cost <= ctx["budget"] and f.order < limit and
                 (want == "any" or (want == "num" and f.ret in ("int", "float")) or
                  (want == "int" and f.ret == "int") or
                  (want == "str" and f.ret == "string"))]
        if not cands:
            return None
        f = self.pick(cands)
        ctx["budget"] -= f.cost
        ctx["spent"] += f.cost
        return "%s(%s)" % (f.name, ", ".join(self.call_args(ctx, f)))

    def condition(self, ctx, allow_logic=True):
        k = self.r.random()
        if k < 0.55:
            op = self.pick(["<", ">", "==", "!="])
            kind = self.r.random()
            if kind < 0.5:
                c = "%s %s %s" % (self.num_expr(ctx, 1), op, self.num_expr(ctx, 1))
            elif kind < 0.7:
                c = "%s %s %s" % (self.str_leaf(ctx), op, self.str_leaf(ctx))
            elif kind < 0.85:
                # a number against a string that looks like one: numeric comparison
                c = "%s %s %s" % (self.num_expr(ctx, 0), op, self.numeric_string_literal())
            else:
                c = "%s %s %s" % (self.pick(INT_NAMES), op, self.pick(FLOAT_LITERALS))
        elif k < 0.75:
            c = self.bool_expr(ctx, 0)
        elif k < 0.85:
            # arithmetic and text as conditions: only the text "true" holds, but every operand
            # is still evaluated and converted, and a zero divisor still fails
            c = self.pick([
                "a % 2", "a / 1", "s", "t + \"\"", "\"tr\" + \"ue\"", "x", "s + t",
                "\"t\" + \"rue\"", "\"\" + p", "p + \"\"", "q + s",
                self.num_expr(ctx, 1), self.num_expr(ctx, 1),
                "%s %s %s" % (self.pick(NUM_NAMES), self.pick(["+", "-", "*", "/", "%"]),
                              self.divisor(ctx, self.chance(0.5)))])
        else:
            c = self.pick(BOOL_NAMES)
        if allow_logic and self.chance(0.25):
            c = "%s %s %s" % (c, self.pick(["&&", "||"]), self.condition(ctx, False))
        return c

    # ---- statements ----------------------------------------------------------------------
    def assignable(self, ctx):
        return self.pick(list(SHARED) + list(ctx["locals"]))

    def value_for(self, ctx, name):
        kind = ctx["locals"].get(name) or SHARED.get(name, "int")
        if self.chance(0.02 + self.err_rate):
            return self.any_expr(ctx)  # a value of another kind: declared type and data disagree
        if kind == "int":
            return self.int_expr(ctx, 2)
        if kind == "float":
            return self.num_expr(ctx, 2)
        if kind == "string":
            return self.str_expr(ctx, 2)
        return self.bool_expr(ctx, 1)

    def stmt_decl(self, ctx, nest=0):
        # a new name only in straight-line code, so that every later read finds it declared
        fresh = nest == 0 and not ctx["loopvars"] and self.chance(0.4)
        if fresh:
            kind = self.pick(["int", "float", "string", "bool"])
            ctx["locals"]["l%d" % len(ctx["locals"])] = kind
            name = "l%d" % (len(ctx["locals"]) - 1)
            value = self.value_for(ctx, name)
            del ctx["locals"][name]
            self.new_local(ctx, kind)
        else:
            name = self.assignable(ctx)
            value = self.value_for(ctx, name)
        kind = ctx["locals"].get(name) or SHARED.get(name)
        typ = kind if not self.chance(0.03) else self.pick(["int", "float", "string", "bool", "void"])
        self.emit("%s %s = %s;" % (typ, name, value))

    def new_local(self, ctx, kind):
        name = "l%d" % len(ctx["locals"])
        ctx["locals"][name] = kind
        key = {"int": "int_locals", "float": "float_locals", "string": "str_locals",
               "bool": "bool_locals"}[kind]
        ctx.setdefault(key, []).append(name)
        return name

    def stmt_assign(self, ctx):
        name = self.assignable(ctx)
        if self.risky(2):
            name = "undeclared%d" % self.r.randint(0, 9)
        self.emit("%s = %s;" % (name, self.value_for(ctx, name)))

    def stmt_print(self, ctx):
        k = self.r.random()
        if k < 0.5:
            e = self.any_expr(ctx)
        elif k < 0.8:
            e = '"%s: " + %s' % (self.pick(list(SHARED)), self.pick(list(SHARED)))
        else:
            e = '"L" + (%s)' % self.num_expr(ctx, 2)
        if self.risky(1):
            e = self.pick(["missing_var", "get(no_such_array, 0)", "no_such_fn(1)"])
        self.emit("print(%s);" % e)

    def stmt_global(self, ctx):
        name = self.pick(list(SHARED))
        typ = SHARED[name] if not self.chance(0.03) else self.pick(["int", "string", "void", "bool"])
        self.emit("global %s %s = %s;" % (typ, name, self.value_for(ctx, name)))

    def stmt_array(self, ctx, nest=0):
        if self.arrays and self.chance(0.7):
            name = self.pick(list(self.arrays))
            size, int_only = self.arrays[name]
            if size == 0:
                return
            idx = self.array_index(ctx, size)
            if int_only and not self.risky(2):
                # int values only, though their texts vary: 007, -0 from wrapping, "2.5" data
                # of an int variable
                val = self.int_expr(ctx, 1) if self.chance(0.6) else self.int_leaf(ctx)
                if self.chance(0.15):
                    val = self.pick(ODD_INTS + INT_NAMES)
            else:
                val = self.any_expr(ctx, 1)
            self.emit("set(%s, %s, %s);" % (name, idx, val))
        else:
            name = self.pick(list(ARRAY_SIZES))
            if name not in self.arrays and (ctx["func"] or nest or self.in_lib):
                return  # declared only where it is sure to run before every use
            size = ARRAY_SIZES[name]
            # A redeclaration resets the array (in this scope only: a call's array hides the
            # caller's for the rest of the call); what was stored is no longer known.
            self.arrays[name] = (size, name in INT_ARRAYS)
            self.emit("array %s %s;" % (name, self.pick([str(size), "%d.9" % size, "0%d" % size])))

    def stmt_call(self, ctx):
        c = self.call_expr(ctx, "any")
        if c:
            self.emit("%s;" % c)
        elif self.chance(0.5):
            self.emit("vok();")

    def stmt_inc(self, ctx):
        name = self.pick(INT_NAMES + ctx.get("int_locals", []))
        if self.risky(5):
            name = "x"  # a float variable keeps its type name and gets int text
        if self.risky(2):
            name = self.pick(["s", "p"])  # floats keep their type; strings fail stoi
        self.emit("%s++;" % name)

    def stmt_if(self, ctx, nest):
        self.emit("if (%s) {" % self.condition(ctx))
        self.block(ctx, nest + 1)
        n_elif = self.pick([0, 0, 1, 2, 3])
        for _ in range(n_elif):
            self.emit("} else if (%s) {" % self.condition(ctx))
            self.block(ctx, nest + 1)
        if self.chance(0.5):
            self.emit("} else {")
            self.block(ctx, nest + 1)
        self.emit("}")

    def stmt_for(self, ctx, nest):
        var = "i%d" % len(ctx["loopvars"])
        n = self.r.randint(0, 6)
        if ctx["budget"] < 200:
            n = min(n, 2)
        shape = self.pick(["%s < %d", "%s < %d", "%s != %d"])
        cond = shape % (var, n)
        upd = self.pick(["%s++", "%s = %s + 1"])
        upd = upd % ((var,) if upd.count("%s") == 1 else (var, var))
        form = self.r.random()
        if form < 0.1 and ctx["func"] is not None:
            # no condition: only the return ends it
            self.emit("int %s = 0;" % var)
            self.emit("for (;;) {")
            self.indent += 1
            self.emit("%s++;" % var)
            self.emit("if (%s > %d) {" % (var, n))
            self.emit("    return %s;" % (var if ctx["func"].ret != "void" else ""))
            self.emit("}")
            self.indent -= 1
        elif form < 0.2:
            # the counter declared before the loop, and stepped in the body
            self.emit("int %s = 0;" % var)
            self.emit("for (; %s;) {" % cond)
            self.indent += 1
            self.emit("%s++;" % var)
            self.indent -= 1
        else:
            self.emit("for (int %s = 0; %s; %s) {" % (var, cond, upd))
        self.loop_body(ctx, nest, var, n, pokeable="<" in shape)
        self.emit("}")
        if self.chance(0.3):
            self.emit("print(\"after loop \" + %s);" % var)

    def stmt_while(self, ctx, nest):
        var = "i%d" % len(ctx["loopvars"])
        n = self.r.randint(0, 5)
        self.emit("int %s = 0;" % var)
        form = self.r.random()
        if form < 0.2:
            # the bound in a variable, which the body may lower
            bound = "%s_end" % var
            self.emit("int %s = %d;" % (bound, n))
            self.emit("while (%s < %s) {" % (var, bound))
            if self.chance(0.5):
                self.emit("    %s = %s - %s;" % (bound, bound, self.pick(["1", "0", "0.5"])))
        elif form < 0.35:
            self.emit("while (%d > %s) {" % (n, var))
        elif form < 0.45:
            self.emit("while (%s < %d && %s) {" % (var, n, self.pick(["true", "!false", "!(s + \"x\")"])))
        else:
            self.emit("while (%s < %d) {" % (var, n))
        self.indent += 1
        self.emit("%s++;" % var)
        self.indent -= 1
        self.loop_body(ctx, nest, var, n, pokeable=True)
        self.emit("}")

    def poke(self, ctx, var):
        """Moves a loop's counter forward from inside the body, or from a function the body
        calls, which finds the counter through the caller's scope. Only forward, and only for
        loops that end on "<", so the loop still ends; the counter may be left holding float or
        string data, which the loop's test and its ++ must still read right."""
        step = self.pick(["%s + 1", "%s + 0.5", "\"\" + (%s + 1)", "%s + 1.0", "%s * 1 + 2"])
        stmt = "%s = %s;" % (var, step % var)
        if self.chance(0.5):
            self.emit(stmt)
            return
        self.poke_count = getattr(self, "poke_count", 0) + 1
        name = "poke%d" % self.poke_count
        self.emit("void %s() {" % name)
        self.emit("    " + stmt)
        if self.chance(0.5):
            self.emit("    print(\"%s \" + %s);" % (name, var))
        self.emit("}")
        self.emit("%s();" % name)

    def loop_body(self, ctx, nest, var, n, pokeable=False):
        saved_budget = ctx["budget"]
        if pokeable and self.chance(0.2):
            self.indent += 1
            self.poke(ctx, var)
            self.indent -= 1
        ctx["loopvars"].append(var)
        per_pass = max(saved_budget // max(n, 1), 1)
        ctx["budget"] = per_pass
        spent_before = ctx["spent"]
        ctx["spent"] = 0
        self.block(ctx, nest + 1)
        used = ctx["spent"] + 2
        ctx["loopvars"].pop()
        ctx["budget"] = max(saved_budget - used * max(n, 1), 0)
        ctx["spent"] = spent_before + used * max(n, 1)

    def stmt_return(self, ctx):
        f = ctx["func"]
        if f is None:
            if self.risky(1):
                self.emit("return 1;")
            return
        if (f.ret == "void" and self.chance(0.5)) or self.risky(2):
            self.emit("return;")
        elif f.ret == "int":
            self.emit("return %s;" % self.int_expr(ctx, 2))
        elif f.ret == "float":
            self.emit("return %s;" % self.num_expr(ctx, 2))
        elif f.ret == "string":
            self.emit("return %s;" % self.str_expr(ctx, 2))
        elif f.ret == "bool":
            self.emit("return %s;" % self.bool_expr(ctx, 0))
        else:
            self.emit("return %s;" % self.any_expr(ctx, 2))

    def stmt_include(self, ctx):
        if not self.libs_allowed or self.lib_count >= 3 or self.in_lib > 1:
            return
        path = self.make_library()
        self.emit('include("%s");' % path)

    def stmt_error(self, ctx):
        self.emit(self.pick([
            "print(1 / (a - a));",
            "print(7 % 0);",
            "int e = \"abc\" - 1;",
            "print(x + missing_var);",
            "set(ga, 99, 1);",
            "if (\"abc\" < 1) { print(1); }",
            "print(\"1e400\" * 1.0);",
            "if (\"1e-400\" > 0) { print(3); }",
            "print(\"\" + round(\"nan\"));",
            "a = 2147483648 + 0;",
            "nosuch(1, 2);",
            "print(str_to_int());",
            "return 0;",
            "if (true == false) { print(2); }",
            "int big = 99999999999999999999.0 + 0; print(big + 1);",
            # syntax errors end the run where they are parsed, after what ran before
            "print(1 2);",
            "if (a) print(1);",
            "print(a < b);",
            "x += 1;",
            "int = 5;",
            "f(1,);",
            "array q[3];",
            "global y = 1;",
            "include(\"no_such_library.vok\");",
            "x -= 1;",
        ]))

    def block(self, ctx, nest):
        self.indent += 1
        n = self.r.randint(1, 4 if nest < 2 else 2)
        for _ in range(n):
            self.statement(ctx, nest)
        self.indent -= 1

    def statement(self, ctx, nest):
        choices = [("decl", 10), ("assign", 10), ("print", 18), ("array", 6), ("call", 8),
                   ("inc", 3), ("global", 3 if ctx["func"] else 1)]
        if nest < 3:
            choices += [("if", 7), ("for", 4), ("while", 2)]
        if ctx["func"] is not None:
            choices.append(("return", 3))
        if nest > 0:
            choices.append(("block", 1))
        choices.append(("include", 1))
        choices.append(("using", 0.2))
        if self.err_rate:
            choices.append(("error", 0.3))
        if ctx["func"] is not None and nest < 3 and not self.in_lib:
            choices.append(("nested_def", 0.5))
        total = sum(w for _, w in choices)
        pickv = self.r.random() * total
        for kind, w in choices:
            pickv -= w
            if pickv <= 0:
                break
        ctx["budget"] -= 1
        ctx["spent"] += 1
        if kind == "decl":
            self.stmt_decl(ctx, nest)
        elif kind == "assign":
            self.stmt_assign(ctx)
        elif kind == "print":
            self.stmt_print(ctx)
        elif kind == "array":
            self.stmt_array(ctx, nest)
        elif kind == "call":
            self.stmt_call(ctx)
        elif kind == "inc":
            self.stmt_inc(ctx)
        elif kind == "global":
            self.stmt_global(ctx)
        elif kind == "if":
            self.stmt_if(ctx, nest)
        elif kind == "for":
            self.stmt_for(ctx, nest)
        elif kind == "while":
            self.stmt_while(ctx, nest)
        elif kind == "return":
            self.stmt_return(ctx)
        elif kind == "block":
            self.emit("{")
            self.block(ctx, nest + 1)
            self.emit("}")
        elif kind == "include":
            self.stmt_include(ctx)
        elif kind == "using":
            self.emit("using %s;" % self.pick(["net", "a.b", "std.io", "x"]))
        elif kind == "error":
            self.stmt_error(ctx)
        elif kind == "nested_def":
            # registered when parsed, whatever the enclosing code does at run time
            self.function(nested=True)

    # ---- functions -----------------------------------------------------------------------
    def function(self, nested=False):
        # numbered by a counter of their own: a definition nested in another's body is made
        # before the outer one is registered, and must not take its name
        idx = self.next_order
        self.next_order += 1
        name = "f%d" % idx if not self.in_lib else "lib%d_f%d" % (self.lib_count, idx)
        ret = self.pick(["int", "float", "string", "void", "int", "string", "bool"])
        # an included file drops its if statements, and with them any base case
        recursive = 0 if self.in_lib else self.pick([0, 0, 0, 1, 2])
        params = []
        old = None
        olds = [g for g in self.funcs if not (self.in_lib and g.recursive)]
        if self.chance(0.1) and olds:
            # a later definition replaces the earlier one, with the same parameters so that
            # calls written for the old one still fit
            old = self.pick(olds)
            name, ret, recursive = old.name, old.ret, old.recursive
        if recursive:
            params.append(("int", "d"))
        for _ in range(self.r.randint(0, 3)):
            if self.chance(0.5):
                pname = self.pick(list(SHARED))  # a parameter hides the caller's binding
                ptype = SHARED[pname]
            else:
                pname = "p%d" % len(params)
                ptype = self.pick(["int", "float", "string", "bool"])
            if self.chance(0.05):
                ptype = self.pick(["string", "any", "int"])
            if pname in [n for _, n in params]:
                continue  # repeated names only below, where they are asked for
            params.append((ptype, pname))
        if self.repeated_params and self.chance(0.08) and params:
            # a parameter name that repeats: the later binding wins
            pt, pn = self.pick(params)
            if pn != "d":
                params.append((self.pick(["int", "string"]), pn))
        if old is not None:
            params = list(old.params)
        f = Func(name, ret, params, recursive, 0, old.order if old else idx)
        budget = FUNCTION_BUDGET
        if old is not None:
            # callers were written for the old cost
            budget = old.cost // {0: 1, 1: RECURSION_DEPTH + 1,
                                  2: 2 ** (BRANCHING_DEPTH + 1)}[recursive] - 5
        ctx = {"locals": {}, "loopvars": [], "func": f, "budget": budget, "spent": 0}
        for (pt, pn) in params:
            if pn not in SHARED and pn != "d":
                kind = pt if pt in ("int", "float", "string", "bool") else "string"
                ctx["locals"][pn] = kind
                key = {"int": "int_locals", "float": "float_locals", "string": "str_locals",
                       "bool": "bool_locals"}[kind]
                ctx.setdefault(key, []).append(pn)
        if recursive:
            ctx["depth"] = "d"
        sig = "%s %s(%s) {" % (ret, name, ", ".join("%s %s" % p for p in params))
        self.emit(sig)
        self.indent += 1
        if recursive:
            base = {"int": self.int_expr(ctx, 1), "float": self.num_expr(ctx, 1),
                    "string": self.str_expr(ctx, 1), "bool": self.bool_expr(ctx, 0)}.get(
                        ret) or self.any_expr(ctx, 1)
            self.emit("if (d < 1) {")
            self.emit("    return %s;" % base)
            self.emit("}")
        n = self.r.randint(1, 6)
        for _ in range(n):
            self.statement(ctx, 1 if nested else 0)
        if recursive:
            rec_args = []
            for (pt, pn) in params:
                if pn == "d":
                    rec_args.append("d - 1")
                elif SHARED.get(pn, pt) == "int":
                    rec_args.append(self.int_expr(ctx, 1))
                elif SHARED.get(pn, pt) == "float":
                    rec_args.append(self.num_expr(ctx, 1))
                elif SHARED.get(pn, pt) == "string":
                    rec_args.append(self.str_expr(ctx, 1))
                else:
                    rec_args.append(self.any_expr(ctx, 0))
            call = "%s(%s)" % (name, ", ".join(rec_args))
            if recursive == 2 and ret in ("int", "float", "string"):
                # two recursive calls: d stays small (see call_args)
                self.emit("return %s(%s) + %s;" % (name, ", ".join(rec_args), call))
            elif ret in ("int", "float"):
                self.emit("return %s + %s;" % (call, self.int_leaf(ctx) if ret == "int"
                                               else self.float_leaf(ctx)))
            else:
                self.emit("return \"<\" + %s + \">\";" % call)
        elif f.ret != "void" or self.chance(0.5):
            self.stmt_return(ctx)
        self.indent -= 1
        self.emit("}")
        f.cost = ctx["spent"] + 5
        if recursive == 1:
            f.cost = f.cost * (RECURSION_DEPTH + 1)
        elif recursive == 2:
            f.cost = f.cost * (2 ** (BRANCHING_DEPTH + 1))
        if old is not None:
            f.cost = max(f.cost, old.cost)
        self.funcs = [g for g in self.funcs if g.name != name]
        self.funcs.append(f)
        return f

    def float_chain(self, ctx):
        """One float variable through a loop of operations: every result is printed or
        compared, so each step's six-decimal text is the input of the next."""
        self.chain_count = getattr(self, "chain_count", 0) + 1
        v = "fz%d" % self.chain_count
        var = "i%d" % len(ctx["loopvars"])
        n = self.r.randint(3, 40)
        self.emit("float %s = %s;" % (v, self.pick(FLOAT_LITERALS + ["0.0 - 0.0000001", "x", "y"])))
        self.emit("for (int %s = 0; %s < %d; %s++) {" % (var, var, n, var))
        self.indent += 1
        for _ in range(self.r.randint(1, 4)):
            op = self.r.random()
            if op < 0.6:
                self.emit("%s = %s %s %s;" % (v, v, self.pick(["*", "/", "+", "-", "%", "*"]),
                                               self.pick(CHAIN_OPERANDS + [v, var])))
            elif op < 0.7:
                self.emit("%s = %s / %s;" % (v, self.pick(["1.0", "(0.0 - 1.0)", "1", "3"]), v))
            elif op < 0.8:
                self.emit("%s = %s * %s + %s;" % (v, v, self.pick(CHAIN_OPERANDS),
                                                   self.pick(CHAIN_OPERANDS)))
            else:
                self.emit("%s = (%s - %s) * %s;" % (v, v, self.pick(["0.5", var, "1000000.0"]),
                                                     self.pick(CHAIN_OPERANDS)))
        k = self.r.random()
        if k < 0.5:
            self.emit("print(%s);" % v)
        elif k < 0.7:
            self.emit("print(\"\" + %s + \" \" + (%s + 0) + \" \" + (%s * 1));" % (v, v, v))
        elif k < 0.85:
            self.emit("if (%s %s %s) {" % (v, self.pick(["<", ">", "==", "!="]),
                                            self.pick(CHAIN_OPERANDS + ['"0.5"', '"-0"', "0"])))
            self.emit("    print(\"hit \" + %s);" % var)
            self.emit("}")
        else:
            self.emit("string %s_text = %s;" % (v, v))
            self.emit("if (%s_text < %s) {" % (v, self.pick(['"1"', '"-"', '"0.5"', '"inf"', "t"])))
            self.emit("    print(%s_text + \" below\");" % v)
            self.emit("}")
        self.indent -= 1
        self.emit("}")
        self.emit("print(\"%s \" + %s);" % (v, v))
        if self.chance(0.3):
            self.emit("print(round(%s / 1000000000.0));" % v if self.risky(20) else
                      "print(%s * 0.0);" % v)

    def odd_data(self, ctx):
        """Gives shared variables data that is not the canonical text of their type, then
        computes with them along the integer and the floating paths."""
        for _ in range(self.r.randint(1, 3)):
            if self.chance(0.6):
                self.emit("%s = %s;" % (self.pick(INT_NAMES), self.pick(ODD_INT_DATA)))
            else:
                self.emit("%s = %s;" % (self.pick(["x", "y"]), self.pick(ODD_FLOAT_DATA)))
        for _ in range(self.r.randint(1, 4)):
            k = self.r.random()
            if k < 0.4:
                e = self.int_chain(ctx)
            elif k < 0.7:
                e = self.num_expr(ctx, 2)
            elif k < 0.8:
                e = self.pick(NUM_NAMES)
            else:
                e = '"" + %s + " " + %s' % (self.pick(NUM_NAMES), self.pick(NUM_NAMES))
            if self.chance(0.2):
                self.emit("if (%s %s %s) {" % (e, self.pick(["<", ">", "==", "!="]),
                                                self.pick(INT_LITERALS[:8] + ODD_INT_DATA[:8])))
                self.emit("    print(\"yes\");")
                self.emit("} else {")
                self.emit("    print(\"no\");")
                self.emit("}")
            elif self.chance(0.15) and any(n in self.arrays for n in INT_ARRAYS):
                arr = self.pick(sorted(n for n in INT_ARRAYS if n in self.arrays))
                self.emit("set(%s, %s, %s);" % (arr, "0", e))
                self.emit("print(get(%s, 0));" % arr)
            else:
                self.emit("print(%s);" % e)
        if self.chance(0.5):
            self.emit("%s++;" % self.pick(INT_NAMES))
            self.emit('print("" + a + " " + b + " " + c + " " + x + " " + y);')

    def int_chain(self, ctx):
        """A longer expression over int variables and literals only."""
        terms = [self.pick(INT_NAMES + ctx.get("int_locals", []) + INT_LITERALS[:10])
                 for _ in range(self.r.randint(2, 6))]
        e = terms[0]
        for t in terms[1:]:
            op = self.pick(["+", "-", "*", "+", "-", "*", "/", "%"])
            if op in "/%":
                t = self.pick(["7", "3", "(%s %% 7 + 8)" % t, "1", "(0 - 2)"])
            e = "%s %s %s" % (e, op, t) if self.chance(0.7) else "(%s %s %s)" % (e, op, t)
        return e

    def deep_recursion(self):
        """A call chain thousands of frames deep whose levels bind shared names; the bottom
        reads them back and every level reads the one below it returned."""
        self.deep_count = getattr(self, "deep_count", 0) + 1
        name = "deep%d" % self.deep_count
        shadow = self.pick(INT_NAMES)
        other = self.pick([n for n in SHARED if n != shadow])
        self.emit("int %s(int d) {" % name)
        self.emit("    if (d < 1) {")
        self.emit("        return %s + %s;" % (shadow, "str_to_int(\"\" + %s)" % other))
        self.emit("    }")
        self.emit("    if (d %% %d == 0) {" % self.pick([2, 3, 7, 1000]))
        self.emit("        int %s = d;" % shadow)
        self.emit("    }")
        self.emit("    return %s(d - 1) + %s %% 3;" % (name, shadow))
        self.emit("}")
        self.emit("print(%s(%d));" % (name, self.pick([10, 100, 999, 3000, 20000])))
        self.emit("print(%s);" % shadow)

    def global_probe(self, ctx):
        """A function that creates a global the top level then reads, while a local of the same
        name hides it inside the call."""
        self.probe_count = getattr(self, "probe_count", 0) + 1
        g = "g%d" % self.probe_count
        name = "probe%d" % self.probe_count
        typ = self.pick(["int", "float", "string"])
        self.emit("void %s(int %s) {" % (name, g if self.chance(0.5) else "unused"))
        self.emit("    global %s %s = %s;" % (typ, g, self.value_for(ctx, self.pick(list(SHARED)))))
        self.emit("    print(\"in %s \" + %s);" % (name, g))
        self.emit("    int %s = 1;" % g)
        self.emit("    print(\"local %s \" + %s);" % (name, g))
        self.emit("}")
        self.emit("%s(5);" % name)
        self.emit("print(\"after %s \" + %s);" % (name, g))

    def int_edges(self, ctx):
        """Integer results at the ends of the 32-bit range, and their texts in other uses."""
        lhs = self.pick(["2147483647", "(0 - 2147483647 - 1)", "46341", "65536", "a", "(a * 1000)"])
        rhs = self.pick(["1", "2", "46341", "65536", "2147483647", "(0 - 1)", "b", "7"])
        op = self.pick(["+", "-", "*", "/", "%"])
        if op in "/%" and rhs in ("b",):
            rhs = "(b % 7 + 8)"
        self.emit("print(%s %s %s);" % (lhs, op, rhs))
        if self.chance(0.5):
            self.emit("print(\"as float \" + (%s %s %s + 0.0));" % (lhs, op, rhs))

    # ---- libraries -----------------------------------------------------------------------
    def make_library(self):
        self.lib_count += 1
        num = self.lib_count
        sub = self.chance(0.3)
        rel = ("sub/lib%d.vok" if sub else "lib%d.vok") % num
        saved_lines, saved_indent = self.lines, self.indent
        self.lines, self.indent = ["// library %d" % num], 0
        self.in_lib += 1
        ctx = {"locals": {}, "loopvars": [], "func": None, "budget": 100, "spent": 0}
        for _ in range(self.r.randint(1, 5)):
            k = self.r.random()
            if k < 0.35:
                self.function()
            elif k < 0.6:
                self.stmt_decl(ctx)
            elif k < 0.7:
                self.stmt_global(ctx)
            elif k < 0.8:
                self.stmt_array(ctx)
            else:
                # executable statements in an included file do nothing
                self.statement(ctx, 0)
        self.in_lib -= 1
        text = "\n".join(self.lines) + "\n"
        self.lines, self.indent = saved_lines, saved_indent
        self.files[rel] = text
        # from main.vok the path is as written; a library in sub/ is found from there
        return rel

    # ---- float sweep ---------------------------------------------------------------------
    def float_literal(self):
        k = self.r.random()
        if k < 0.15:
            # an exact binary fraction: ties at the sixth decimal live here
            whole = self.pick(["0", "1", "7", "123", "65535", "2147483647", "9007199254"])
            return "%s.%s" % (whole, self.pick(["0078125", "5078125", "0234375", "0000005",
                                                "9999995", "5", "25", "0009765625"]))
        whole = "".join(self.pick("0123456789") for _ in range(self.r.choice([1, 1, 2, 4, 7,
                                                                                10, 16, 22])))
        frac = "".join(self.pick("0123456789") for _ in range(self.r.choice([1, 2, 6, 7, 9,
                                                                               15, 20])))
        return "%s.%s" % (whole, frac)

    def float_sweep(self):
        """Many float results of every magnitude, each printed, joined, compared and used again
        as an operand, so that any difference in how a float is kept shows."""
        self.emit("// float sweep, seed %d" % self.seed)
        self.emit("float x = 0.5;")
        self.emit('string t = "";')
        self.emit("array gd 20;")
        names = []
        for i in range(self.r.randint(50, 300)):
            a = self.pick(names) if names and self.chance(0.4) else self.float_literal()
            b = self.pick(names) if names and self.chance(0.3) else (
                self.float_literal() if self.chance(0.7) else self.pick(INT_LITERALS[:12]))
            op = self.pick(["+", "-", "*", "/", "%", "*", "/"])
            if self.chance(0.1):
                a = "(0.0 - %s)" % a
            v = "v%d" % i
            if self.chance(0.15):
                # a near tie at the sixth decimal, made by arithmetic rather than written
                n = self.r.randint(0, 10 ** self.r.choice([1, 3, 6, 9]))
                a, op, b = self.pick([("(%d + 0.5)" % n, "/", "1000000.0"),
                                      ("%d.5" % n, "/", "1000000.0"),
                                      ("0.0000005", "*", "%d" % (2 * n + 1)),
                                      ("(%d.0000005 - 0.0000001)" % n, "+", "0.0000001")])
            self.emit("float %s = %s %s %s;" % (v, a, op, b))
            names.append(v)
            k = self.r.random()
            if k < 0.4:
                self.emit("print(%s);" % v)
            elif k < 0.55:
                self.emit('print("" + %s + " " + (%s + 0) + " " + (%s * 1.0));' % (v, v, v))
            elif k < 0.7:
                w = self.pick(names)
                self.emit("if (%s %s %s) {" % (v, self.pick(["<", ">", "==", "!="]), w))
                self.emit('    print("%s %s");' % (v, w))
                self.emit("}")
            elif k < 0.8:
                self.emit("t = \"\" + %s;" % v)
                self.emit('if (t < "%s") {' % self.float_literal())
                self.emit('    print("text " + t);')
                self.emit("}")
            elif k < 0.85:
                self.emit("print(%s - %s);" % (v, self.float_literal()))
            elif k < 0.9:
                self.emit("print(%s * 0.0);" % v)  # the sign of zero, or nan
            elif k < 0.95:
                self.emit("x = %s;" % v)
                self.emit('print("x " + x + " " + (x / 3.0) + " " + (x * 1000000.0));')
            else:
                self.emit("set(gd, %d, %s);" % (i % 20, v))
                self.emit("print(get(gd, %d) + 0.0000005);" % (i % 20))
        self.files["main.vok"] = "\n".join(self.lines) + "\n"
        return self.files

    # ---- scope torture -------------------------------------------------------------------
    def scope_program(self):
        """Many small functions that declare, assign, globally declare and hide the same few
        names and arrays, calling one another; the state of every name is printed after each
        call, so that any binding found in the wrong scope shows."""
        names = ["a", "b", "c"]
        self.emit("// scope program, seed %d" % self.seed)
        for n in names:
            self.emit("int %s = %d;" % (n, self.r.randint(0, 9)))
        self.emit('string s = "g";')
        self.emit("array ga 3;")
        self.emit("array gb 3;")
        dump = ('print("" + a + " " + b + " " + c + " " + s + " " + get(ga, 0) + get(ga, 1) + '
                'get(ga, 2) + " " + get(gb, 0));')
        funcs = []
        for k in range(self.r.randint(4, 14)):
            name = "h%d" % k
            params = []
            for _ in range(self.r.randint(0, 2)):
                p = self.pick(names + ["s", "u"])
                if p not in [q for _, q in params]:
                    params.append(("string" if p in ("s", "u") else "int", p))
            self.emit("int %s(%s) {" % (name, ", ".join("%s %s" % q for q in params)))
            for _ in range(self.r.randint(1, 6)):
                n = self.pick(names)
                e = "%s %s %d" % (self.pick(names), self.pick(["+", "-", "*"]), self.r.randint(1, 5))
                op = self.r.random()
                if op < 0.2:
                    self.emit("    int %s = %s;" % (n, e))
                elif op < 0.4:
                    self.emit("    %s = %s;" % (n, e))
                elif op < 0.5:
                    self.emit("    global int %s = %s;" % (n, e))
                elif op < 0.55:
                    self.emit("    array %s 3;" % self.pick(["ga", "gb"]))
                elif op < 0.65:
                    self.emit("    set(%s, %d, %s);" % (self.pick(["ga", "gb"]), self.r.randint(0, 2), e))
                elif op < 0.72:
                    self.emit('    s = s + "%d";' % k)
                elif op < 0.77:
                    self.emit('    string s = "%s";' % name)
                elif op < 0.85 and funcs:
                    g, gparams = self.pick(funcs)
                    args = [self.pick(names) if t == "int" else '"%s"' % name for t, _ in gparams]
                    self.emit("    %s = %s(%s);" % (n, g, ", ".join(args)) if self.chance(0.5)
                              else "    %s(%s);" % (g, ", ".join(args)))
                elif op < 0.9:
                    self.emit("    if (%s > %d) {" % (n, self.r.randint(0, 20)))
                    self.emit("        return %s;" % e)
                    self.emit("    }")
                else:
                    self.emit("    print(\"%s \" + a + b + c + s);" % name)
            self.emit("    return %s;" % self.pick(names))
            self.emit("}")
            funcs.append((name, params))
        for _ in range(self.r.randint(5, 25)):
            g, gparams = self.pick(funcs)
            args = [self.pick(names) if t == "int" else '"top"' for t, _ in gparams]
            if self.chance(0.3):
                self.emit("%s = %s(%s);" % (self.pick(names), g, ", ".join(args)))
            else:
                self.emit("%s(%s);" % (g, ", ".join(args)))
            self.emit(dump)
        self.files["main.vok"] = "\n".join(self.lines) + "\n"
        return self.files

    # ---- arithmetic loops ----------------------------------------------------------------
    def arith_operand(self, names):
        k = self.r.random()
        if k < 0.55:
            return self.pick(names)
        if k < 0.75:
            return self.pick(["0", "1", "2", "3", "7", "200", "-1", "1000003", "2147483647"])
        return self.pick(["0.5", "0.015625", "9.75", "1.5", "0.37", "0.0", "1.0", "2.0",
                          "0.000001", "0.0000005", "1000000.0", "3.3", "65536.0", "0.25",
                          "0.125", "2.5", "1.75", "0.1", "3.75", "1000.5", "0.000005",
                          "4096.25", "0.2"])

    def arith_expr(self, names, depth):
        if depth <= 0 or self.chance(0.3):
            return self.arith_operand(names)
        op = self.pick(["+", "-", "*", "/", "%", "+", "-", "*"])
        left = self.arith_expr(names, depth - 1)
        right = self.arith_expr(names, depth - 1)
        if self.chance(0.1):
            return "-%s" % left
        return "(%s %s %s)" % (left, op, right)

    def arith_loops(self):
        """Loops whose bodies only assign arithmetic over variables of every declared type
        (including int variables given fractions, floats declared from literals like "0.0",
        and values driven past 2^31 or into a division by zero), with everything printed after
        each loop, so that any difference in how such a loop is run shows."""
        self.emit("// arithmetic loops, seed %d" % self.seed)
        names = []
        types = ["int", "float", "float", "int", "bool", "void"]
        for i in range(self.r.randint(2, 6)):
            typ = self.pick(types)
            v = "n%d" % i
            init = self.pick(["0", "1", "0.0", "1.0", "2.5", "-3", "0.5", "100", "7"])
            if typ == "bool" and self.chance(0.5):
                init = self.pick(["true", "false", "1"])
            self.emit("%s %s = %s;" % (typ, v, init))
            names.append(v)
        body_func = self.chance(0.3)
        if body_func:
            self.emit("void run(int lim, float %s) {" % names[0])
            self.indent += 1
        for _ in range(self.r.randint(1, 4)):
            n = self.pick(["3", "10", "50", "400"])
            c = "i%d" % self.r.randint(0, 9)
            form = self.r.random()
            if form < 0.6:
                cmp = self.pick(["%s < %s", "%s != %s", "%s < %s - 1", "%s * 2 < %s"])
                upd = self.pick(["%s++" % c, "%s = %s + 1" % (c, c)] +
                                ([] if "!=" in cmp else ["%s = %s + 2" % (c, c)]))
                self.emit("for (int %s = 0; %s; %s) {" % (c, cmp % (c, n), upd))
            else:
                self.emit("int %s = 0;" % c)
                self.emit("while (%s %s %s) {" % (c, self.pick(["<", "<"]), n))
                self.indent += 1
                self.emit("%s++;" % c)
                self.indent -= 1
            self.indent += 1
            for _ in range(self.r.randint(1, 4)):
                v = self.pick(names)
                if self.chance(0.15):
                    self.emit("%s++;" % v)
                else:
                    self.emit("%s = %s;" % (v, self.arith_expr(names + [c], self.r.randint(0, 3))))
            self.indent -= 1
            self.emit("}")
            self.emit('print("" + %s);' % ' + " " + '.join(names))
        if body_func:
            self.indent -= 1
            self.emit("}")
            self.emit("run(5, 1.5);")
            self.emit('print("" + %s);' % ' + " " + '.join(names))
        self.files["main.vok"] = "\n".join(self.lines) + "\n"
        return self.files

    # ---- whole program -------------------------------------------------------------------
    def program(self):
        pick = self.kind
        if pick is None:
            pick = "sweep" if self.chance(0.08) else "scope" if self.chance(0.08) else "general"
        if pick == "sweep":
            return self.float_sweep()
        if pick == "scope":
            return self.scope_program()
        if pick == "loops":
            return self.arith_loops()
        self.emit("// generated by gen_programs.py, seed %d" % self.seed)
        inits = {"a": self.pick(INT_LITERALS), "b": self.pick(INT_LITERALS),
                 "c": self.pick(INT_LITERALS), "x": self.pick(FLOAT_LITERALS),
                 "y": self.pick(FLOAT_LITERALS), "s": '"%s"' % self.pick(NUMERIC_STRINGS),
                 "t": '"%s"' % self.pick(TEXT_STRINGS), "p": self.pick(["true", "false"]),
                 "q": self.pick(["true", "false"])}
        for n, typ in SHARED.items():
            self.emit("%s %s = %s;" % (typ, n, inits[n]))
        for name, size in ARRAY_SIZES.items():
            if self.chance(0.85):
                self.emit("array %s %d;" % (name, size))
                self.arrays[name] = (size, name in INT_ARRAYS)
        ctx = {"locals": {}, "loopvars": [], "func": None, "budget": 3000, "spent": 0}
        for _ in range(self.r.randint(2, 7)):
            if self.chance(0.2):
                self.statement(ctx, 0)
            self.function()
        for _ in range(self.r.randint(8, 50)):
            k = self.r.random()
            if k < 0.03:
                self.deep_recursion()
            elif k < 0.12:
                self.float_chain(ctx)
            elif k < 0.2:
                self.odd_data(ctx)
            elif k < 0.06:
                self.global_probe(ctx)
            elif k < 0.09:
                self.int_edges(ctx)
            else:
                self.statement(ctx, 0)
            if self.chance(0.08):
                self.function()
        self.emit('print("end " + a + " " + b + " " + c + " " + x + " " + y + " " + s + " " + t);')
        self.files["main.vok"] = "\n".join(self.lines) + "\n"
        return self.files


KINDS = ["general", "sweep", "scope", "loops"]


def generate(seed, kind=None):
    return Gen(seed, kind=kind).program()


def write_program(seed, out, kind=None):
    files = generate(seed, kind)
    for rel, text in files.items():
        path = os.path.join(out, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as fh:
            fh.write(text)
    return files


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("--seed", type=int, required=True)
    ap.add_argument("--out", help="folder to write main.vok and its libraries into")
    ap.add_argument("--kind", choices=KINDS, help="only programs of this kind")
    args = ap.parse_args()
    if args.out:
        write_program(args.seed, args.out, args.kind)
    else:
        files = generate(args.seed, args.kind)
        sys.stdout.buffer.write(files["main.vok"].encode("utf-8"))


if __name__ == "__main__":
    main()
