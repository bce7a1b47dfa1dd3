#!/usr/bin/env python3
"""Sorts a program's source files into unity groups that can be compiled as one file.

Files joined in one translation unit see each other's file-scope names, macros and using
directives. Two files may share a group only when neither could notice the other: no name
declared at file scope in one (function, variable, type, alias, enumerator, macro) appears
anywhere in the other's code, no operator is defined in both, and both carry the same
file-scope using directives. When in doubt a name is counted as declared, which only keeps
files apart. A clash the scan misses is then a redefinition the compiler refuses, never an
overload chosen silently from another file.

usage: unity_groups.py MAX_FILES_PER_GROUP FILE...
prints "<group> <file>" for each file that joins a group of two or more.
"""
import os
import re
import sys

KEYWORDS = set("""
alignas alignof and asm auto bool break case catch char char8_t char16_t char32_t class
concept const consteval constexpr constinit const_cast continue co_await co_return co_yield
decltype default delete do double dynamic_cast else enum explicit export extern false float
for friend goto if inline int long mutable namespace new noexcept not nullptr operator or
private protected public register reinterpret_cast requires return short signed sizeof static
static_assert static_cast struct switch template this thread_local throw true try typedef
typeid typename union unsigned using virtual void volatile wchar_t while final override
""".split())

TOKEN = re.compile(r"""
    (?P<raw>R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)")
  | (?P<str>"(?:\\.|[^"\\\n])*")
  | (?P<chr>'(?:\\.|[^'\\\n])+')
  | (?P<lcom>//[^\n]*)
  | (?P<bcom>/\*.*?\*/)
  | (?P<num>\.?[0-9](?:[eEpP][+-]|[0-9A-Za-z_.'])*)
  | (?P<id>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<punct>::|->|<<=|>>=|<=>|<<|>>|<=|>=|==|!=|&&|\|\||\+\+|--|[-+*/%^&|~!=<>]=?|[^\s])
""", re.S | re.X)


def tokens(text):
    """Identifiers and punctuation of code, without comments, strings and numbers."""
    out = []
    for m in TOKEN.finditer(text):
        kind = m.lastgroup
        if kind in ("id", "punct"):
            out.append(m.group(kind))
        elif kind in ("raw", "str", "chr"):
            out.append('""')
    return out


def split_preprocessor(text):
    """(code without directives, macro names defined, tokens of macro bodies)."""
    text = re.sub(r"\\\n", " ", text)
    code, macros, bodies = [], set(), []
    for line in text.split("\n"):
        m = re.match(r"\s*#\s*(\w+)(.*)", line)
        if not m:
            code.append(line)
            continue
        code.append("")
        if m.group(1) == "define":
            d = re.match(r"\s*([A-Za-z_]\w*)(.*)", m.group(2))
            if d:
                macros.add(d.group(1))
                bodies += tokens(d.group(2))
    return "\n".join(code), macros, bodies


def past_group(toks, i, opening, closing):
    """The index just past the bracketed group that opens at toks[i]."""
    depth = 0
    while i < len(toks):
        depth += {opening: 1, closing: -1}.get(toks[i], 0)
        i += 1
        if depth == 0:
            break
    return i


def strip_attributes(stmt):
    out, i = [], 0
    while i < len(stmt):
        t = stmt[i]
        if t == "[" and i + 1 < len(stmt) and stmt[i + 1] == "[":
            i = past_group(stmt, i, "[", "]")
            continue
        if t in ("alignas", "__attribute__", "__declspec") and i + 1 < len(stmt) and stmt[i + 1] == "(":
            i = past_group(stmt, i + 1, "(", ")")
            continue
        out.append(t)
        i += 1
    return out


def is_id(t):
    return re.match(r"[A-Za-z_]\w*$", t) is not None and t not in KEYWORDS


class Scan:
    def __init__(self, text):
        code, self.macros, body_tokens = split_preprocessor(text)
        toks = tokens(code)
        # Names looked up unqualified: a member (x.at, p->key) or a qualified name (Foo::key)
        # never finds a file-scope name of another file.
        self.idents = {t for t in body_tokens if is_id(t)}
        for k, t in enumerate(toks):
            if is_id(t) and not (k > 0 and (toks[k - 1] in (".", "->")
                                            or toks[k - 1] == "::" and k > 1 and (is_id(toks[k - 2]) or toks[k - 2] == ">"))):
                self.idents.add(t)
        self.names = set(self.macros)
        self.operators = set()
        self.directives = set()
        self.aliases = {}  # a name another declaration stands for: the same one in two files is no clash
        self.family = ()
        self.walk(toks)

    def walk(self, toks):
        """File scope: namespaces and extern "C" blocks are looked through, bodies are not."""
        stmt, i, n, parens = [], 0, len(toks), 0
        while i < n:
            t = toks[i]
            if t == "{":
                head = strip_attributes(stmt)
                if parens == 0 and (head[:1] == ["namespace"] or head[:2] == ["inline", "namespace"]
                                    or head == ["extern", '""']):
                    stmt = []
                    i += 1
                    continue
                j = past_group(toks, i, "{", "}")
                stmt.append(("body", toks[i + 1:j - 1]))
                i = j
                # A function body ends the declaration; a class body, an initialiser or a
                # lambda inside an argument list doesn't.
                if parens == 0 and not self.continues(head):
                    self.declaration(stmt)
                    stmt = []
                continue
            if t == "(":
                parens += 1
            elif t == ")":
                parens = max(parens - 1, 0)
            if t == "}":
                stmt, parens = [], 0
            elif t == ";" and parens == 0:
                self.declaration(stmt)
                stmt = []
            else:
                stmt.append(t)
            i += 1
        if stmt:
            self.declaration(stmt)

    @staticmethod
    def continues(head):
        depth = 0
        for t in head:
            if not isinstance(t, str):
                continue
            depth += {"(": 1, ")": -1}.get(t, 0)
            if depth == 0 and t in ("=", "class", "struct", "union", "enum"):
                return True
        return False

    def declaration(self, stmt):
        bodies = [t[1] for t in stmt if isinstance(t, tuple)]
        stmt = strip_attributes([t if isinstance(t, str) else "{}" for t in stmt])
        if not stmt:
            return
        if stmt[0] == "template":
            depth, k = 0, 1
            while k < len(stmt):
                depth += {"<": 1, ">": -1, ">>": -2}.get(stmt[k], 0)
                k += 1
                if depth <= 0:
                    break
            stmt = stmt[k:]
            if not stmt:
                return
        if stmt[0] == "using" and len(stmt) > 1:
            if stmt[1] == "namespace":
                self.directives.add(" ".join(stmt))
            elif "=" in stmt:
                self.aliases[stmt[1]] = " ".join(stmt)
            elif is_id(stmt[-1]):
                self.aliases[stmt[-1]] = " ".join(stmt)
            else:
                self.names.update(t for t in stmt if is_id(t))
            return
        if stmt[0] == "namespace" and len(stmt) > 2 and stmt[2] == "=":
            self.aliases[stmt[1]] = " ".join(stmt)
            return
        if stmt[0] == "typedef":
            self.names.update(t for t in stmt if is_id(t))
            return
        if stmt[0] == "static_assert":
            return
        # A macro's use at file scope: TEST(...), INSTANTIATE_TEST_SUITE_P(...).
        if is_id(stmt[0]) and len(stmt) > 1 and stmt[1] == "(":
            return
        for k, t in enumerate(stmt):
            if t in ("class", "struct", "union", "enum") and "(" not in stmt[:k]:
                self.type_declaration(stmt, k, bodies)
                return
        if "operator" in stmt:
            k = stmt.index("operator")
            op = []
            for t in stmt[k + 1:]:
                if t == "(" and op:
                    break
                op.append(t)
            self.operators.add("operator" + "".join(op))
            return
        angles = 0
        for k, t in enumerate(stmt):
            angles = max(angles + {"<": 1, ">": -1, ">>": -2}.get(t, 0), 0)
            if angles == 0 and t in ("(", "=", "[", "{}", ",", ";"):
                if k > 0 and is_id(stmt[k - 1]):
                    if k > 1 and stmt[k - 2] == "::":
                        return  # a member or a name of elsewhere defined out of line
                    self.names.add(stmt[k - 1])
                    if t != "(":
                        self.declarators(stmt[k:])
                    return
                break
        if k == len(stmt) - 1 and is_id(stmt[-1]):
            self.names.add(stmt[-1])
            return
        # Not understood: every name in it counts as declared.
        self.names.update(t for t in stmt if is_id(t))

    def declarators(self, rest):
        """The names of the declarators after the first: "int a = 1, b = 2;"."""
        depth, name, seeking = 0, None, False
        for t in rest + [","]:
            if t in ("(", "["):
                depth += 1
            elif t in (")", "]"):
                depth -= 1
            elif depth == 0 and t == ",":
                if name:
                    self.names.add(name)
                name, seeking = None, True
            elif depth == 0 and t in ("=", "{}"):
                seeking = False
            elif seeking and depth == 0 and is_id(t):
                name = t
            if depth == 1 and t in ("(", "[") and name:
                seeking = False

    def type_declaration(self, stmt, k, bodies):
        kind = stmt[k]
        rest = stmt[k + 1:]
        if kind == "enum" and rest[:1] in (["class"], ["struct"]):
            rest = rest[1:]
            kind = "scoped"
        if rest and is_id(rest[0]):
            self.names.add(rest[0])
        if kind == "enum" and bodies:
            body = bodies[0]
            for j, t in enumerate(body):
                if is_id(t) and (j == 0 or body[j - 1] == ",") and (j + 1 == len(body) or body[j + 1] in (",", "=")):
                    self.names.add(t)
        if "{}" in rest:
            after = rest[rest.index("{}") + 1:]
            self.names.update(t for t in after if is_id(t))


# System headers that declare names of ours again (mozjs's RefPtr) or define macros over common
# words (X11's None, Bool, Status; Qt's signals, slots, emit): a file that reaches one of them,
# through any of our headers, shares a group only with files reaching the same ones.
FAMILIES = (
    ("mozjs", re.compile(r"^(jsapi\.h|jsfriendapi\.h|js/|mozilla/)")),
    ("x11", re.compile(r"^(X11/|GL/glx)")),
    ("qt", re.compile(r"^(Q[A-Z]\w*|Qt\w*/)")),
)
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOTS = [os.path.join(ROOT, "Libraries"), os.path.join(ROOT, "src"), ROOT]


def system_includes(path, seen=None, cache={}):
    """The system headers a file reaches through its own includes and those of our headers."""
    path = os.path.normpath(path)
    if path in cache:
        return cache[path]
    seen = set() if seen is None else seen
    if path in seen:
        return set()
    seen.add(path)
    found = set()
    try:
        with open(path, encoding="utf-8", errors="replace") as fh:
            text = fh.read()
    except OSError:
        return found
    for kind, name in INCLUDE.findall(text):
        local = None
        for base in ([os.path.dirname(path)] if kind == '"' else []) + ROOTS:
            candidate = os.path.join(base, name)
            if os.path.isfile(candidate):
                local = candidate
                break
        if local:
            found |= system_includes(local, seen)
        else:
            found.add(name)
    cache[path] = found
    return found


def family(path):
    reached = system_includes(path)
    return tuple(tag for tag, pattern in FAMILIES if any(pattern.match(h) for h in reached))


def clash(a, b):
    if a.family != b.family:
        return True
    if a.directives != b.directives:
        return True
    if a.operators & b.operators:
        return True
    # The same macro defined in both: a header of ours may read it (a module name), and the
    # first file's value would reach the second.
    if a.macros & b.macros:
        return True
    for x, y in ((a, b), (b, a)):
        if any(name in y.idents and y.aliases.get(name) != same for name, same in x.aliases.items()):
            return True
    return bool(a.names & b.idents or b.names & a.idents)


def main():
    limit = int(sys.argv[1])
    files = sorted(sys.argv[2:])
    scans = {}
    for f in files:
        with open(f, encoding="utf-8", errors="replace") as fh:
            scans[f] = Scan(fh.read())
        scans[f].family = family(f)
    groups = []
    for f in files:
        for g in groups:
            if len(g) < limit and not any(clash(scans[f], scans[o]) for o in g):
                g.append(f)
                break
        else:
            groups.append([f])
    n = 0
    for g in groups:
        if len(g) < 2:
            continue
        for f in g:
            print(f"u{n} {f}")
        n += 1


if __name__ == "__main__":
    main()
