#!/usr/bin/env python3
"""The list of functions the browser build instruments for its waits (emscripten's ASYNCIFY_ONLY).

A wait suspends the program: every function that can be on the stack at that moment must be
instrumented, and any other function must not be, for speed and size. This walks the call graph of
the show linked once without the instrumentation (names kept) and writes, as a JSON list, every
function from which a wait can be reached:

  asyncify-list.py SCAN.wasm SCAN.js LIST.json   (SCAN.js: the script emcc wrote beside it)
  asyncify-list.py --self-test DIR                (the walker on a small module of its own)

The waits are the imports emscripten itself treats as asynchronous (its DEFAULT_ASYNCIFY_IMPORTS:
emscripten_sleep, the EM_ASYNC_JS functions, fd_sync, ...). A function reaches one by
  - a direct call;
  - an exception trampoline (invoke_*) whose table slot is a constant: the function in that slot;
  - a pointer call (call_indirect, or an invoke_* of a computed slot): every function in the table
    of the same signature, since the walk cannot know which one the pointer holds.
The last rule is what keeps the walk sound and is also why a wait must not sit behind a function
pointer of a common signature: it would bring in every caller of every pointer of that type. Such
functions are named on standard error. Exports that the page's script calls back while the
program is inside an import (the exit handlers inside exit) cannot be suspended at all and are
not the list's concern.
"""
import collections
import fnmatch
import json
import os
import re
import subprocess
import sys
import tempfile


def fail(message):
    sys.stderr.write("asyncify-list: %s\n" % message)
    sys.exit(1)


def emscripten_async_imports():
    """emcc's own list of asynchronous imports, read from the installed emcc."""
    try:
        root = subprocess.run(["em-config", "EMSCRIPTEN_ROOT"], check=True, capture_output=True,
                              text=True).stdout.strip()
        sys.path.insert(0, root)
        import emcc  # noqa: E402 (the installed emcc's module)
        return list(emcc.DEFAULT_ASYNCIFY_IMPORTS)
    except Exception as e:  # no emscripten, or one that keeps the list elsewhere
        fail("cannot read emscripten's list of asynchronous imports: %s" % e)


def unescape(name):
    # wasm-dis writes bytes outside its name alphabet as \hh.
    raw = re.sub(rb"\\([0-9a-fA-F]{2})", lambda m: bytes([int(m.group(1), 16)]),
                 name.encode("latin-1"))
    return raw.decode("utf-8", "replace")


TOKEN = re.compile(r'\(|\)|"(?:[^"\\]|\\.)*"|[^\s()"]+')
# Ways of reaching a function that the walk does not follow: a module using one is refused.
UNFOLLOWED = {"ref.func", "call_ref", "return_call_ref", "table.set", "table.grow", "table.copy",
              "table.init", "table.fill"}
LETTER = {"v": None, "i": "i32", "j": "i64", "f": "f32", "d": "f64"}


def signature(params, results):
    return "%s=>%s" % (" ".join(params) or "none", " ".join(results) or "none")


def invoke_signature(import_name):
    # invoke_vii calls a (i32, i32) -> none; legalised trampolines keep the letters.
    letters = import_name.split("invoke_", 1)[1]
    try:
        result = LETTER[letters[0]]
        params = [LETTER[c] for c in letters[1:]]
    except KeyError:
        fail("unknown trampoline %s" % import_name)
    return signature(params, [result] if result else [])


class Module:
    def __init__(self, text, js_names):
        self.types = {}      # type name -> signature
        self.imports = {}    # internal name -> import name as the script knows it
        self.functions = {}  # internal name -> (signature, direct, pointer sigs, invoke slots)
        self.table = {}      # slot -> function
        items, current = [], None
        for line in text.split("\n"):
            if line.startswith(" ("):
                if current is not None:
                    items.append(current)
                current = [line]
            elif current is not None:
                current.append(line)
        if current is not None:
            items.append(current)
        for item in items:
            head = item[0]
            if head.startswith(" (type "):
                m = re.match(r" \(type (\S+) \(func(.*)\)\)\s*$", " ".join(item))
                if m:
                    self.types[m.group(1)] = self.parse_sig(m.group(2))
            elif head.startswith(" (import "):
                m = re.match(r' \(import "([^"]*)" "([^"]*)" \(func ([^\s)]+)', head)
                if m:
                    self.imports[m.group(3)] = js_names.get(m.group(2), m.group(2))
            elif head.startswith(" (elem "):
                self.parse_elem(TOKEN.findall(" ".join(item)))
            elif head.startswith(" (func "):
                self.parse_function(item)

    @staticmethod
    def parse_sig(text):
        params = re.findall(r"\(param (?:\$\S+ )?([\w ]+)\)", text)
        results = re.findall(r"\(result ([\w ]+)\)", text)
        return signature(" ".join(params).split(), " ".join(results).split())

    def parse_elem(self, tokens):
        # (elem (i32.const OFFSET) $f ...) or (elem (table $t) (i32.const OFFSET) func $f ...)
        try:
            at = tokens.index("i32.const")
            offset = int(tokens[at + 1])
        except (ValueError, IndexError):
            fail("a table segment without a constant offset")
        names = [t for t in tokens[at + 2:] if t.startswith("$")]
        for k, name in enumerate(names):
            self.table[offset + k] = name

    def parse_function(self, lines):
        head = lines[0]
        name = head.split()[1]
        sig = self.parse_sig(head)
        tokens = TOKEN.findall("\n".join(lines))
        direct, pointer, slots = set(), set(), set()
        for i, t in enumerate(tokens):
            if t in UNFOLLOWED:
                fail("%s uses %s, which the walk does not follow" % (unescape(name), t))
            if tokens[i - 1] != "(":
                continue
            if t in ("call", "return_call"):
                callee = tokens[i + 1]
                direct.add(callee)
                if "invoke_" in callee:
                    if tokens[i + 2] == "(" and tokens[i + 3] == "i32.const":
                        slots.add(int(tokens[i + 4]))
                    else:
                        pointer.add(("invoke", callee))
            elif t in ("call_indirect", "return_call_indirect"):
                j = tokens.index("type", i)
                pointer.add(("type", tokens[j + 1]))
        self.functions[name] = (sig, direct, pointer, slots)


def walk(module, async_patterns):
    def is_wait(import_name):
        for pattern in async_patterns:
            base = pattern.split(".")[-1]
            if fnmatch.fnmatchcase(import_name, base) or fnmatch.fnmatchcase(import_name, "_" + base):
                return True
        return False

    waits = {n for n, imported in module.imports.items() if is_wait(imported) and "invoke_" not in imported}
    table_by_sig = collections.defaultdict(list)
    for slot, f in module.table.items():
        if f in module.functions:
            table_by_sig[module.functions[f][0]].append(f)

    def pointer_sig(kind, what):
        if kind == "type":
            if what not in module.types:
                fail("unknown type %s" % what)
            return module.types[what]
        return invoke_signature(module.imports.get(what, what))

    callers = collections.defaultdict(set)
    for f, (sig, direct, pointer, slots) in module.functions.items():
        for c in direct:
            callers[c].add((f, "call"))
        for s in slots:
            if s not in module.table:
                fail("%s calls table slot %d, which is empty" % (unescape(f), s))
            callers[module.table[s]].add((f, "trampoline"))
        for kind, what in pointer:
            callers[("sig", pointer_sig(kind, what))].add((f, "pointer"))
    in_table = set(module.table.values())

    def closure(through_pointers):
        # Backwards from the waits: a function reaches a wait when something it calls does.
        todo, seen = list(waits), set(waits)
        while todo:
            g = todo.pop()
            targets = [g]
            if through_pointers and g in in_table and g in module.functions:
                targets.append(("sig", module.functions[g][0]))
            for target in targets:
                for caller, how in callers.get(target, ()):
                    if caller not in seen:
                        seen.add(caller)
                        todo.append(caller)
        return seen

    # The functions that wait by direct calls and trampolines alone and are also reachable by
    # a pointer: each is what brings the pointer calls of its signature in.
    behind_pointers = {f: module.functions[f][0] for f in closure(False) if f in in_table and f in module.functions}
    seen = closure(True)
    listed = sorted(f for f in seen if f in module.functions)
    return listed, waits, behind_pointers


def list_entry(name):
    # emcc reads '.', '#' and '?' in a list as ' ', '&' and ','; binaryen splits the list at
    # commas and joins pieces whose brackets do not balance. Such characters become the
    # wildcard, which can only add functions to the list, never drop one.
    entry = re.sub(r"[.,#?]", "*", unescape(name).lstrip("$"))
    for a, b in ("()", "<>", "[]", "{}"):
        if entry.count(a) != entry.count(b):
            entry = entry.replace(a, "*").replace(b, "*")
    return entry


def wildcard_match(pattern, name):
    # binaryen's list match: '*' stands for any run of characters, nothing else is special.
    parts = pattern.split("*")
    if len(parts) == 1:
        return pattern == name
    if not name.startswith(parts[0]) or not name.endswith(parts[-1]) or len(name) < len(parts[0]) + len(parts[-1]):
        return False
    at, end = len(parts[0]), len(name) - len(parts[-1])
    for part in parts[1:-1]:
        found = name.find(part, at, end)
        if found < 0:
            return False
        at = found + len(part)
    return True


def run(wasm, js, out, quiet=False):
    text = subprocess.run(["wasm-dis", wasm], check=True, capture_output=True, text=True,
                          encoding="latin-1").stdout
    js_names = {}
    if js:
        m = re.search(r"var asmLibraryArg=\{([^}]*)\}", open(js, encoding="utf-8").read())
        if not m:
            fail("%s has no import table (asmLibraryArg)" % js)
        js_names = dict(re.findall(r'"([^"]+)":([\w$]+)', m.group(1)))
    module = Module(text, js_names)
    if not module.functions:
        fail("%s has no functions (was it linked with its names kept?)" % wasm)
    listed, waits, behind = walk(module, emscripten_async_imports())
    if not waits:
        fail("%s imports none of the waits; nothing to instrument is suspicious" % wasm)
    for f, sig in sorted(behind.items()) if not quiet else ():
        sys.stderr.write("asyncify-list: %s can wait and is in the function table (%s): every "
                         "pointer call of that signature and its callers are instrumented\n"
                         % (unescape(f).lstrip("$"), sig))
    entries = sorted({list_entry(f) for f in listed})
    exact = set(entries)
    patterns = [e for e in entries if "*" in e]
    for f in listed:
        name = unescape(f).lstrip("$")
        if name not in exact and not any(wildcard_match(p, name) for p in patterns):
            fail("the list would not name %s" % name)
    with open(out + ".tmp", "w") as fh:
        json.dump(entries, fh, indent=0)
        fh.write("\n")
    os.replace(out + ".tmp", out)
    if not quiet:
        print("web: %d of %d functions instrumented for the waits (%s)"
              % (len(listed), len(module.functions), out))
    return [unescape(f).lstrip("$") for f in listed]


# A module with a wait behind a pointer of one signature and a harmless pointer of another.
FIXTURE = r"""
(module
 (type $v (func))
 (type $i (func (param i32)))
 (type $ii (func (param i32) (result i32)))
 (import "env" "emscripten_sleep" (func $sleep (param i32)))
 (import "env" "invoke_v" (func $invoke_v (param i32)))
 (import "env" "invoke_ii" (func $invoke_ii (param i32 i32) (result i32)))
 (import "env" "other" (func $other))
 (table 4 4 funcref)
 (elem (i32.const 1) $waiter $quiet $trampolined)
 (func $waiter (param $0 i32) (call $sleep (i32.const 1)))
 (func $quiet (call $other))
 (func $trampolined (param $0 i32) (result i32) (call $sleep (local.get $0)) (local.get $0))
 (func $calls_waiter_by_pointer (param $0 i32) (call_indirect (type $i) (i32.const 7) (local.get $0)))
 (func $calls_quiet_by_pointer (param $0 i32) (call_indirect (type $v) (local.get $0)))
 (func $calls_trampoline (drop (call $invoke_ii (i32.const 3) (i32.const 5))))
 (func $calls_computed_trampoline (param $0 i32) (drop (call $invoke_ii (local.get $0) (i32.const 5))))
 (func $calls_quiet_trampoline (call $invoke_v (i32.const 2)))
 (func $top (call $calls_waiter_by_pointer (i32.const 1)) (call $calls_quiet_by_pointer (i32.const 2)))
 (func $unrelated (call $other))
 (export "top" (func $top))
 (export "t" (func $calls_trampoline))
 (export "c" (func $calls_computed_trampoline))
 (export "q" (func $calls_quiet_trampoline))
 (export "u" (func $unrelated))
)
"""


def self_test(directory):
    source = os.path.join(directory, "asyncify-fixture.wat")
    binary = os.path.join(directory, "asyncify-fixture.wasm")
    with open(source, "w") as fh:
        fh.write(FIXTURE)
    subprocess.run(["wasm-as", source, "-o", binary, "-g"], check=True)
    listed = run(binary, None, os.path.join(directory, "asyncify-fixture.json"), quiet=True)
    # A pointer call that can reach the wait (and its callers), a trampoline to a function that
    # waits and one through a computed slot are listed; a pointer call of another signature, a
    # trampoline to a function that does not wait and the rest are not.
    want = ["calls_computed_trampoline", "calls_trampoline", "calls_waiter_by_pointer", "top",
            "trampolined", "waiter"]
    if sorted(listed) != want:
        fail("self-test: listed %s, expected %s" % (listed, want))
    print("web: the call-graph walker passed its test")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--self-test":
        self_test(sys.argv[2])
    elif len(sys.argv) == 4:
        run(sys.argv[1], sys.argv[2], sys.argv[3])
    else:
        sys.stderr.write(__doc__)
        sys.exit(2)
