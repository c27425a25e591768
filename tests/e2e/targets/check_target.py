#!/usr/bin/env python3
"""The function views of weavasm on another target's listings, against its
cross binutils.

    check_target.py BINARY PREFIX COMMENT DIR

DIR holds t.c (beside this script); PREFIX is the cross tools' prefix
(aarch64-linux-gnu), COMMENT the target's assembler comment ("//", "@",
"#"). The listings are compiled here, without alignment padding inside
functions, so that the object's instructions are the listing's. Checked:
  - --list-functions counts equal objdump's instructions within each
    symbol's nm -S size;
  - --view keeps no line of the listing that is only a comment, and no
    directive but the data it shows and the aliases in use;
  - --diff of -O1 against -O2 names exactly the functions whose
    instructions objdump finds different, and the same code with and
    without -fverbose-asm is the same;
  - the annotated listing assembles to the object the listing does.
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


def compile_listing(out, *extra):
    p = tool("gcc", "-g", *flags, *extra, "-S", "-o", out, "t.c")
    if p.returncode != 0:
        fail(f"gcc {' '.join(extra)}: {p.stderr[:300]}")
        sys.exit(1)


def assemble(listing, obj):
    p = tool("as", "-o", obj, listing)
    if p.returncode != 0:
        fail(f"as {listing}: {p.stderr[:300]}")
    return p.returncode == 0


# objdump's instruction lines of each function within its size, the address
# and encoding left out, a branch's absolute target left out (its place in
# the function, <f+0x1c>, stays), and objdump's own comment dropped. Data it
# shows in code (an Arm literal pool's .word) is no instruction.
def functions_of(obj):
    sizes = {}
    for text in tool("nm", "-S", "--defined-only", obj).stdout.splitlines():
        f = text.split()
        if len(f) == 4 and f[2] in "TtWw":
            sizes[f[3]] = (int(f[0], 16), int(f[0], 16) + int(f[1], 16))
    code = {name: [] for name in sizes}
    dump = tool("objdump", "-d", "--no-show-raw-insn", obj).stdout
    for text in dump.splitlines():
        m = re.match(r"^\s*([0-9a-f]+):\t(.*)$", text)
        if not m:
            continue
        at = int(m[1], 16)
        insn = m[2]
        for c in (" //", " @", " #", "\t//", "\t@", "\t#"):
            if c in insn and not insn.lstrip().startswith(c.strip()):
                insn = insn[: insn.index(c)]
        insn = re.sub(r"\b[0-9a-f]+ (<[^>]*>)", r"\1", insn).strip()
        if insn.startswith("."):
            continue
        for name, (lo, hi) in sizes.items():
            if lo <= at < hi:
                code[name].append(" ".join(insn.split()))
    return code


compile_listing("o1.s", "-O1")
compile_listing("o2.s", "-O2")
compile_listing("o2v.s", "-O2", "-fverbose-asm")
objs = {}
for s in ("o1.s", "o2.s", "o2v.s"):
    if assemble(s, s[:-2] + ".o"):
        objs[s] = functions_of(s[:-2] + ".o")
if len(objs) != 3:
    sys.exit(1)

# --- the function list against objdump
row = re.compile(r"^ *(\d+)  +(\d+)  (\S+) +(\S.*)$")
for s in ("o1.s", "o2.s", "o2v.s"):
    listed = {}
    for text in weavasm("--list-functions", "--no-demangle", s).stdout.splitlines():
        m = row.match(text)
        if not m:
            fail(f"{s}: --list-functions line {text!r}")
            continue
        listed[m[4]] = int(m[1])
    if set(listed) != set(objs[s]):
        fail(f"{s}: functions {sorted(listed)}, nm has {sorted(objs[s])}")
    for name, insns in listed.items():
        if name in objs[s] and insns != len(objs[s][name]):
            fail(f"{s}: {name}: {insns} instructions listed, objdump has {len(objs[s][name])}")

# --- the view: nothing that is only a comment, no directive but data
data = re.compile(r"^\t\.(word|xword|hword|short|long|quad|byte|2byte|4byte|8byte|dword|half|string|ascii|asciz|zero|space)\b")
own = re.compile("^" + re.escape(comment) + r" (A view of .*|\(no source line\)|\S+:\d+:( .*)?)$")
for s in ("o2.s", "o2v.s"):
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
              and not re.match(r"^\t\.(set|equ)\t", text)):  # aliases in use stay, as on x86
            fail(f"{s}: --view kept the directive {text!r}")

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


status, names = changed("o1.s", "o2.s")
want = {n for n in set(objs["o1.s"]) | set(objs["o2.s"]) if objs["o1.s"].get(n) != objs["o2.s"].get(n)}
if names != want:
    fail(f"--diff-stat -O1 -O2 names {sorted(names)}, objdump finds {sorted(want)} changed")
if (status == 1) != bool(want):
    fail(f"--diff-stat -O1 -O2: status {status}")
p = any_status("--diff", "o2.s", "o2v.s")
if p.returncode != 0 or p.stdout:
    fail(f"--diff of -O2 with and without -fverbose-asm: status {p.returncode}, {p.stdout[:300]!r}")

# --- the annotated listing assembles to the same object
for s in ("o2.s", "o2v.s"):
    weavasm("-o", s[:-2] + ".sss", s)
    if assemble(s[:-2] + ".sss", s[:-2] + ".sss.o") and (
            open(os.path.join(work, s[:-2] + ".sss.o"), "rb").read() != open(os.path.join(work, s[:-2] + ".o"), "rb").read()):
        fail(f"{s}: the annotated listing assembles to another object")

sys.exit(1 if failures else 0)
