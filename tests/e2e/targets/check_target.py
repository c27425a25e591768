#!/usr/bin/env python3
"""The function views of weavasm on another target's listings, against its
cross binutils.

    check_target.py BINARY PREFIX COMMENT DIR

DIR holds t.c and t.cc (beside this script); PREFIX is the cross tools'
prefix (aarch64-linux-gnu), COMMENT the target's assembler comment ("//",
"@", "#"). The listings are compiled here (t.cc with PREFIX-g++ where it is
installed), without alignment padding inside functions, so that the
object's instructions are the listing's. Checked:
  - --list-functions counts equal objdump's instructions within each
    symbol's nm -S size;
  - --view keeps no line of the listing that is only a comment, and no
    directive but the data it shows and the aliases in use;
  - every label the view drops is named by nothing the view keeps;
  - the view's instructions are exactly objdump's instructions of the
    object, function by function, in the whole view and in the view of
    each function alone (below);
  - --diff of -O1 against -O2 names exactly the functions whose
    instructions objdump finds different, and the same code with and
    without -fverbose-asm is the same;
  - the annotated listing assembles to the object the listing does.

The view's lines are matched to the listing's (they are its lines, in its
order, but the view's own comments and an unused label's code, which
stands alone). Which bytes each listing line makes is read from a copy of
the listing with a label before every line that is no label (none
between .thumb_func and its label): the labels' places in the copy's
object, whose code must be the listing's own, bound each line's bytes. A
line's instructions are objdump's instructions in those bytes; data that
objdump shows in code (an Arm literal pool's .word) is none. So a MIPS
.cpload, which makes three instructions, is a line of three; a delay
slot's instruction is the line gcc wrote it on (gcc's listings fill the
slots themselves, under .set noreorder).
Prints each failure; the status is 1 when there is one."""
import os
import re
import subprocess
import sys

binary, prefix, comment, work = sys.argv[1:5]
failures = []
flags = ["-fno-align-functions", "-fno-align-jumps", "-fno-align-loops", "-fno-align-labels"]


def fail(text):
    failures.append(text)
    print(f"FAIL {prefix}: {text}")


def tool(name, *args, **kw):
    return subprocess.run([f"{prefix}-{name}", *args], capture_output=True, text=True, cwd=work, **kw)


def weavasm(*args, status=0):
    p = subprocess.run([binary, "--dwarf5", *args], capture_output=True, text=True, cwd=work)
    if p.returncode != status:
        fail(f"weavasm {' '.join(args)}: status {p.returncode}, stderr {p.stderr[:300]!r}")
    return p


def compile_listing(out, source, *extra, compiler="gcc"):
    p = tool(compiler, "-g", *flags, *extra, "-S", "-o", out, source)
    if p.returncode != 0:
        fail(f"{compiler} {source} {' '.join(extra)}: {p.stderr[:300]}")
        sys.exit(1)


def assemble(listing, obj):
    p = tool("as", "-o", obj, listing)
    if p.returncode != 0:
        fail(f"as {listing}: {p.stderr[:300]}")
    return p.returncode == 0


# The function symbols of an object, from its symbol table: name -> (section,
# first address, end). Symbols of no size are left out.
def function_symbols(obj):
    symbols = {}
    for text in tool("objdump", "-t", obj).stdout.splitlines():
        m = re.match(r"^([0-9a-f]+) (.{7}) (\S+)\s+([0-9a-f]+) +(?:\.hidden +)?(\S+)$", text)
        if m and "F" in m[2] and int(m[4], 16):
            lo = int(m[1], 16)
            symbols[m[5]] = (m[3], lo, lo + int(m[4], 16))
    return symbols


# objdump's instructions of an object: (section, address) -> the instruction,
# its encoding left out, a branch's absolute target left out (its place in
# the function, <f+0x1c>, stays), and objdump's own comment dropped. Data it
# shows in code (an Arm literal pool's .word) is no instruction.
def instructions_of(obj):
    code = {}
    section = None
    for text in tool("objdump", "-d", "--no-show-raw-insn", obj).stdout.splitlines():
        m = re.match(r"^Disassembly of section (\S+):$", text)
        if m:
            section = m[1]
            continue
        m = re.match(r"^\s*([0-9a-f]+):\t(.*)$", text)
        if not m:
            continue
        insn = m[2]
        for c in (" //", " @", " #", "\t//", "\t@", "\t#"):
            if c in insn and not insn.lstrip().startswith(c.strip()):
                insn = insn[: insn.index(c)]
        insn = re.sub(r"\b[0-9a-f]+ (<[^>]*>)", r"\1", insn).strip()
        if insn.startswith("."):
            continue
        code[(section, int(m[1], 16))] = " ".join(insn.split())
    return code


# Each function's instructions, in order.
def functions_of(obj):
    symbols = function_symbols(obj)
    insns = instructions_of(obj)
    code = {name: [] for name in symbols}
    for (section, at), insn in sorted(insns.items()):
        for name, (sec, lo, hi) in symbols.items():
            if sec == section and lo <= at < hi:
                code[name].append(insn)
    return code


class Listing:
    """A listing, its object, and which instructions each of its lines makes."""

    def __init__(self, name):
        self.name = name
        self.obj = name[:-2] + ".o"
        with open(os.path.join(work, name), encoding="utf-8", errors="surrogateescape") as f:
            self.lines = f.read().replace("\r", "").split("\n")
        self.ok = assemble(name, self.obj)
        if not self.ok:
            return
        self.symbols = function_symbols(self.obj)
        self.labels = {label_name(t)[0] for t in self.lines} & set(self.symbols)
        self.insns = instructions_of(self.obj)
        self.code = functions_of(self.obj)
        self.line_insns = self.bytes_of_lines()

    # A label before each line that is no label, blank or comment; the
    # labels' places bound the lines' bytes.
    def bytes_of_lines(self):
        marked = []
        thumb_func = False
        # MIPS's assembler fills delay slots in .set reorder (its default),
        # moving code across lines, but not across a label: there only the
        # first line of each stretch of code is marked, and the stretch is
        # its. gcc writes .set noreorder around the code it fills itself.
        reorder = prefix.startswith("mips")
        stretch = False
        label = re.compile(r'^\s*("[^"]*"|[\w.$]+):')
        for i, text in enumerate(self.lines):
            body = text.strip()
            m = label.match(text)
            code_after = m and text[m.end():].strip() and not text[m.end():].strip().startswith(comment)
            is_code = (body and not body.startswith(comment) and not body.startswith("#") and (not m or code_after)
                       and not re.match(r"^[\w.$]+\s*=", body))
            if re.match(r"^\.set\s+noreorder\b", body):
                reorder = False
            elif re.match(r"^\.set\s+reorder\b", body):
                reorder, stretch = True, False
            if reorder and stretch and body:
                marked.append(text)  # no label inside the stretch, directives' lines too
                continue
            if is_code and not body.startswith(".") and reorder:
                stretch = True
            if is_code and not thumb_func:
                marked.append(f"__weavasm_line_{i}:")
            if m:
                thumb_func = False
            if body.startswith(".thumb_func"):
                thumb_func = True
            marked.append(text)
        copy = self.name[:-2] + ".marked.s"
        with open(os.path.join(work, copy), "w", encoding="utf-8", errors="surrogateescape") as f:
            f.write("\n".join(marked))
        if not assemble(copy, copy[:-2] + ".o"):
            return {}
        # The copy's code must be the listing's: the labels change nothing.
        sections = sorted({sec for sec, _ in self.insns})
        raw = lambda obj: [tool("objdump", "-s", "-j", sec, obj).stdout.split("\n", 2)[-1] for sec in sections]
        if raw(copy[:-2] + ".o") != raw(self.obj):
            fail(f"{self.name}: a label before each line changed the code; the lines' instructions are not known")
            return {}
        places = {}
        for text in tool("objdump", "-t", copy[:-2] + ".o").stdout.splitlines():
            m = re.match(r"^([0-9a-f]+) .{7} (\S+)\s+[0-9a-f]+ +__weavasm_line_(\d+)$", text)
            if m:
                places[int(m[3])] = (m[2], int(m[1], 16))
        # In each section, a line's bytes run to the next line's place.
        by_section = {}
        for i in sorted(places):
            by_section.setdefault(places[i][0], []).append(i)
        line_insns = {}
        for section, order in by_section.items():
            addresses = sorted(a for (s, a) in self.insns if s == section)
            for k, i in enumerate(order):
                lo = places[i][1]
                hi = places[order[k + 1]][1] if k + 1 < len(order) else float("inf")
                got = [a for a in addresses if lo <= a < hi]
                if got:
                    line_insns[i] = [(section, a) for a in got]
        return line_insns

    # The function of the code under the label on line i, if code follows it
    # before another label.
    def label_function(self, i):
        name, _ = label_name(self.lines[i])
        if name in self.symbols:
            return name
        for j in range(i, len(self.lines)):
            if j > i and label_name(self.lines[j])[0] in self.labels:
                return None
            if j in self.line_insns:
                return self.function_at(self.line_insns[j][0])
        return None

    def function_at(self, place):
        found = None
        for name, (sec, lo, hi) in self.symbols.items():
            if sec == place[0] and lo <= place[1] < hi and (found is None or name in self.labels):
                found = name
        return found


label_line = re.compile(r'^\s*("([^"]*)"|([\w.$]+)):(.*)$')
own = re.compile("^" + re.escape(comment) + r" (A view of .*|\(no source line\)|\S+:\d+:( .*)?)$")


def label_name(text):
    m = label_line.match(text)
    if not m or m[4].startswith(":"):
        return None, None
    return (m[2] if m[2] is not None else m[3]), m[4]


# The listing's line each line of a view is: the view keeps the listing's
# lines in order, but for its own comments and the code of an unused label,
# which it writes alone after a tab.
def view_lines(listing, view):
    at = 0
    matched = []
    for text in view[1:]:
        if own.match(text) or not text:
            continue
        found = None
        # A selection's data follows its functions, after its section's line.
        for i in list(range(at, len(listing.lines))) + list(range(0, at)):
            line = listing.lines[i]
            if line == text:
                found = i
                break
            name, rest = label_name(line)
            if name is not None and rest.strip() and "\t" + rest.strip() == text:
                found = i
                break
        if found is None:
            fail(f"{listing.name}: the view's line {text!r} is no line of the listing")
            return matched
        matched.append((found, text))
        at = found + 1
    return matched


symbol_token = re.compile(r"[A-Za-z_.$][\w.$]*")


# The names the text of a line names: its words, strings and comments aside.
def names_in(text):
    body = re.sub(r'"(?:[^"\\]|\\.)*"', " ", text)
    if comment in body:
        body = body[: body.index(comment)]
    name, rest = label_name(body)
    if name is not None:
        body = rest
    return set(symbol_token.findall(body))


def check_view(listing, args, only=None):
    view = weavasm("--view", *args, "-o", "-", listing.name).stdout.split("\n")
    what = f"{listing.name}: --view {' '.join(args)}".rstrip()
    matched = view_lines(listing, view)
    kept = {i for i, _ in matched}
    # Every label the view drops is named by nothing the view keeps.
    named = set()
    for i, text in matched:
        named |= names_in(text)
    for i, line in enumerate(listing.lines):
        name, _ = label_name(line)
        # (A function's view shows no other function, nor its labels.)
        if name is not None and i not in kept and name in named and not name.isdigit() and (
                only is None or listing.label_function(i) in (None, only)):
            fail(f"{what}: the label {name} is dropped, but a line the view keeps names it")
    # The data under a label a kept instruction names is kept, to the next
    # label (a jump table, a string, a literal pool).
    label_at = {}
    for i, line in enumerate(listing.lines):
        name, _ = label_name(line)
        if name is not None:
            label_at.setdefault(name, i)
    for i, text in matched:
        if i not in listing.line_insns:
            continue
        for name in names_in(text):
            at = label_at.get(name)
            if at is None or (only is not None and listing.label_function(at) not in (None, only)):
                continue
            for j in range(at + 1, len(listing.lines)):
                if label_name(listing.lines[j])[0] is not None or re.match(r"^\s*\.(section|text|data|previous)\b", listing.lines[j]):
                    break
                if data.match(listing.lines[j]) and j not in kept:
                    fail(f"{what}: {text.strip()!r} names {name}, but the view drops its {listing.lines[j].strip()!r}")
                    break
    # Each kept line's instructions, under the function whose label is
    # shown last before it.
    shown = {}
    heading = None
    for i, text in matched:
        name, _ = label_name(listing.lines[i])
        if name is not None and name in listing.labels:
            heading = name
        for place in listing.line_insns.get(i, []):
            if heading is None:
                fail(f"{what}: {text!r} is shown under no function")
                break
            shown.setdefault(heading, set()).add(place)
    for name, (sec, lo, hi) in listing.symbols.items():
        if (only is not None and name != only) or name not in listing.labels:
            continue  # an alias (.set) has its function's instructions
        want = {p for p in listing.insns if p[0] == sec and lo <= p[1] < hi}
        got = shown.get(name, set())
        for p in sorted(want - got):
            lines = [i + 1 for i, ps in listing.line_insns.items() if p in ps]
            fail(f"{what}: {name}: objdump's {listing.insns[p]!r} at {p[1]:#x} is not in the view (listing line {lines})")
        for p in sorted(got - want):
            fail(f"{what}: {name}: the view shows {listing.insns[p]!r} at {p[1]:#x} of {listing.function_at(p)}")


compile_listing("o1.s", "t.c", "-O1")
compile_listing("o2.s", "t.c", "-O2")
compile_listing("o2v.s", "t.c", "-O2", "-fverbose-asm")
names = ["o1.s", "o2.s", "o2v.s"]
if subprocess.run(["sh", "-c", f"command -v {prefix}-g++"], capture_output=True).returncode == 0:
    compile_listing("cc.s", "t.cc", "-O2", compiler="g++")
    names.append("cc.s")
else:
    print(f"SKIPPED for {prefix}: the C++ listing ({prefix}-g++ is not installed)")
listings = {s: Listing(s) for s in names}
if not all(l.ok for l in listings.values()):
    sys.exit(1)
objs = {s: l.code for s, l in listings.items()}

# --- the function list against objdump
row = re.compile(r"^ *(\d+)  +(\d+)  (\S+) +(\S.*?)( \(alias of .*\))?$")
for s in names:
    listed = {}
    for text in weavasm("--list-functions", "--no-demangle", s).stdout.splitlines():
        m = row.match(text)
        if not m:
            fail(f"{s}: --list-functions line {text!r}")
            continue
        listed[m[4]] = int(m[1])
    if set(listed) != set(objs[s]):
        fail(f"{s}: functions {sorted(listed)}, the symbol table has {sorted(objs[s])}")
    for name, insns in listed.items():
        if name in objs[s] and insns != len(objs[s][name]):
            fail(f"{s}: {name}: {insns} instructions listed, objdump has {len(objs[s][name])}")

# --- the view: nothing that is only a comment, no directive but data
data = re.compile(r"^\t\.(word|xword|hword|short|long|quad|byte|2byte|4byte|8byte|dword|half|gpword|string|ascii|asciz|zero|space)\b")
code_directive = re.compile(r"^\t\.(cpload|cprestore|inst(\.[nw])?)\b")
for s in names:
    if s == "o1.s":
        continue
    view = weavasm("--view", "-o", "-", s).stdout.split("\n")
    if not view or not own.match(view[0]) or "A view of" not in view[0]:
        fail(f"{s}: --view begins {view[:1]!r}")
    for text in view[1:]:
        body = text.strip()
        if not body:
            continue
        if own.match(text):
            continue
        if body.startswith(comment) or body.startswith("#") or body.startswith("/*"):
            fail(f"{s}: --view kept the comment line {text!r}")
        elif (body.startswith(".") and not re.match(r"^\S+:", text) and not data.match(text)
              and not code_directive.match(text)
              and not re.match(r"^\t\.(set|equ)\t|^\t\.thumb_set ", text)):  # aliases stay, as on x86
            fail(f"{s}: --view kept the directive {text!r}")

# --- the view's labels and instructions, whole and of each function
for s in names:
    check_view(listings[s], [])
    for name in sorted(listings[s].labels):
        check_view(listings[s], [f"--function=={name}"], only=name)

# --- the comparisons: -O1 against -O2 names what objdump finds changed;
# -fverbose-asm changes nothing
def any_status(*args):
    return subprocess.run([binary, "--dwarf5", *args], capture_output=True, text=True, cwd=work)


# The functions --diff-stat's table names: its rows name a function from
# the NAME column on, its source lines two spaces further in.
def changed(a, b):
    p = any_status("--diff-stat", "--no-demangle", a, b)
    if p.returncode not in (0, 1):
        fail(f"--diff-stat {a} {b}: status {p.returncode}, {p.stderr[:300]!r}")
    rows = p.stdout.splitlines()
    at = rows[0].index("NAME") if rows else 0
    names = {r[at:] for r in rows[1:] if not r[at:].startswith("  ") and r[at:] != "total"}
    return p.returncode, names


status, changed_names = changed("o1.s", "o2.s")
want = {n for n in set(objs["o1.s"]) | set(objs["o2.s"]) if objs["o1.s"].get(n) != objs["o2.s"].get(n)}
if changed_names != want:
    fail(f"--diff-stat -O1 -O2 names {sorted(changed_names)}, objdump finds {sorted(want)} changed")
if (status == 1) != bool(want):
    fail(f"--diff-stat -O1 -O2: status {status}")
p = any_status("--diff", "o2.s", "o2v.s")
if p.returncode != 0 or p.stdout:
    fail(f"--diff of -O2 with and without -fverbose-asm: status {p.returncode}, {p.stdout[:300]!r}")

# --- the annotated listing assembles to the same object
for s in names:
    if s == "o1.s":
        continue
    weavasm("-o", s[:-2] + ".sss", s)
    if assemble(s[:-2] + ".sss", s[:-2] + ".sss.o") and (
            open(os.path.join(work, s[:-2] + ".sss.o"), "rb").read() != open(os.path.join(work, s[:-2] + ".o"), "rb").read()):
        fail(f"{s}: the annotated listing assembles to another object")

sys.exit(1 if failures else 0)
