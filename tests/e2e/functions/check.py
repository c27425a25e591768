#!/usr/bin/env python3
"""Checks the function views of weavasm on a real compiler's listing of
prog.cc (beside this script), against the source, the object file (objdump
and nm) and each other.

    check.py BINARY LISTING OBJECT

LISTING was compiled from prog.cc in its own directory, without alignment
padding inside functions, and OBJECT assembled from it. Prints each failure;
the status is 1 when there is one."""
import json
import os
import re
import subprocess
import sys

binary, listing, obj = sys.argv[1:4]
src_dir = os.path.dirname(os.path.abspath(listing))
failures = []


def fail(text):
    failures.append(text)
    print("FAIL " + os.path.basename(listing) + ": " + text)


def run(*args, status=0):
    p = subprocess.run([binary, "--dwarf5", *args, listing], capture_output=True, text=True, cwd=src_dir)
    if p.returncode != status:
        fail(f"{' '.join(args)}: status {p.returncode}, stderr {p.stderr!r}")
    return p


def source_line(name, n):
    with open(os.path.join(src_dir, os.path.basename(name))) as f:
        return f.read().split("\n")[n - 1]


listing_lines = open(listing, encoding="utf-8", errors="surrogateescape").read().split("\n")

# Where each function begins, read from prog.cc and table.h by hand. The
# lambda's name is each compiler's own.
lambda_names = {"apply(int)::{lambda(int)#1}::operator()(int) const", "apply(int)::$_0::operator()(int) const"}
expected = {
    "sum_squares(int)": ("prog.cc", 3),
    "hot(int)": ("prog.cc", 10),
    "apply(int)": ("prog.cc", 14),
    "lambda": ("prog.cc", 15),
    "int twice<int>(int)": ("table.h", 5),
    "double twice<double>(double)": ("table.h", 5),
    "pick(int)": ("prog.cc", 22),
    "main": ("prog.cc", 27),
    "sum_all(int const*, int)": ("prog.cc", 31),
}

# --- --list-functions, demangled and as written
row = re.compile(r"^ *(\d+)  +(\d+)  (\S+):(\d+) *  (.*)$")
listed = []
for text in run("--list-functions").stdout.splitlines():
    m = row.match(text)
    if not m:
        fail(f"--list-functions line {text!r}")
        continue
    listed.append((int(m[1]), int(m[2]), m[3], int(m[4]), m[5]))
mangled = []
for text in run("--list-functions", "--no-demangle").stdout.splitlines():
    m = row.match(text)
    mangled.append(m[5] if m else None)
if len(mangled) != len(listed):
    fail("--no-demangle lists another number of functions")
names = {("lambda" if n in lambda_names else n) for _, _, _, _, n in listed}
if names != set(expected):
    fail(f"functions {sorted(names)}, want {sorted(expected)}")
for (insns, lines, file, line, name), raw in zip(listed, mangled):
    key = "lambda" if name in lambda_names else name
    if key in expected and (os.path.basename(file), line) != expected[key]:
        fail(f"{name} begins at {file}:{line}, want {expected[key]}")
    filt = subprocess.run(["c++filt", raw], capture_output=True, text=True).stdout.strip()
    if filt != name:
        fail(f"{raw} demangled as {name!r}, c++filt says {filt!r}")
    if lines < 1 or lines > insns:
        fail(f"{name}: {lines} source lines for {insns} instructions")

# --- instruction counts against the object: objdump's instructions within
# each symbol's size
sizes = {}
for text in subprocess.run(["nm", "-S", "--defined-only", obj], capture_output=True, text=True).stdout.splitlines():
    f = text.split()
    if len(f) == 4 and f[2] in "TtWw":
        sizes[f[3]] = (int(f[0], 16), int(f[0], 16) + int(f[1], 16))
for (insns, _, _, _, name), raw in zip(listed, mangled):
    if raw not in sizes:
        fail(f"{raw} is not a function of the object")
        continue
    lo, hi = sizes[raw]
    dump = subprocess.run(["objdump", "-d", "--no-show-raw-insn", "--disassemble=" + raw, obj],
                          capture_output=True, text=True).stdout
    count = sum(1 for t in dump.splitlines()
                if (m := re.match(r"^\s*([0-9a-f]+):\t", t)) and lo <= int(m[1], 16) < hi)
    if count != insns:
        fail(f"{name}: {insns} instructions listed, objdump has {count}")

# --- the JSON map, read back
doc = json.loads(run("--json=-").stdout)
# Every output fits the contract: checked by the python that has jsonschema.
with open(os.path.join(os.path.dirname(obj), "check_map.json"), "w") as f:
    json.dump(doc, f)
here = os.path.dirname(os.path.abspath(__file__))
for py in ("python3", "/usr/bin/python3"):
    if subprocess.run([py, "-c", "import jsonschema"], capture_output=True).returncode == 0:
        checked = subprocess.run([py, os.path.join(here, "..", "check_schema.py"),
                                  os.path.join(here, "..", "..", "..", "doc", "weavasm.schema.json"), f.name])
        if checked.returncode != 0:
            fail("the map does not fit its schema")
        break
else:
    print("SKIPPED: no python3 with jsonschema: the map was not checked against its schema")
files = doc["files"]
by_name = {f["name"]: f for f in files}
for want in ("prog.cc", "table.h"):
    hits = [f for f in files if os.path.basename(f["name"]) == want]
    if not hits or not all(f["found"] and not f["stale"] and os.path.samefile(f["path"], os.path.join(src_dir, want))
                           for f in hits):
        fail(f"files: {want} as {hits}")
functions = doc["functions"]
if [f["name"] for f in functions] != [n for _, _, _, _, n in listed]:
    fail("the map's functions are not the list's")
labels = {f["first"] for f in functions}
for f, (insns, _, file, line, name), raw in zip(functions, listed, mangled):
    if f["mangled"] != raw or f["insns"] != insns:
        fail(f"map {f} against list {insns} {raw}")
    if listing_lines[f["first"] - 1].split("#")[0].rstrip() != raw + ":":  # clang adds a comment
        fail(f"{name} begins at {listing_lines[f['first'] - 1]!r}")
    last = listing_lines[f["last"] - 1]
    if last != f"\t.size\t{raw}, .-{raw}" and not re.match(r"^\.Lfunc_end\d+:$", last):
        fail(f"{name} ends at {last!r}")
    if any(f["first"] < other < f["last"] for other in labels):
        fail(f"{name} runs into the next function")
    src = f["source"]
    if files[src["file"]]["name"] != file or src["line"] != line:
        fail(f"{name}: the map's source {src}, the list's {file}:{line}")
per_function = {}
for entry in doc["lines"]:
    text = listing_lines[entry["asm"] - 1]
    if not text.startswith("\t") or text.lstrip().startswith((".", "#")) or entry["line"] < 1:
        fail(f"map line {entry}: {text!r} is no instruction")
    owner = [f for f in functions if f["first"] <= entry["asm"] <= f["last"]]
    if len(owner) != 1:
        fail(f"map line {entry} outside every function")
    else:
        per_function[owner[0]["name"]] = per_function.get(owner[0]["name"], 0) + 1
for f in functions:
    if not 0 < per_function.get(f["name"], 0) <= f["insns"]:
        fail(f"{f['name']}: {per_function.get(f['name'], 0)} lines mapped of {f['insns']}")

# --- the summary: each row's text is its source line, the rows add up, the
# other files' share is the map's
head = re.compile(r"^(.*)  (\S+:\d+)  (\d+) instructions?, (\d+) source lines?, (\d+\.\d)% from other files$")
rows = re.compile(r"^  +(\d+)  +(\d+\.\d)%  (.*)$")
current = None
totals = {}
for text in run("--summary", "--top=100").stdout.splitlines():
    if not text:
        continue
    if (m := head.match(text)):
        current = m[1]
        totals[current] = [int(m[3]), 0, float(m[5])]
        continue
    m = rows.match(text)
    if not m or current is None:
        fail(f"--summary line {text!r}")
        continue
    totals[current][1] += int(m[1])
    place = m[3]
    if place != "(no source line)":
        fm = re.match(r"^(\S+):(\d+)  (.*)$", place) or re.match(r"^(\S+):(\d+)()$", place)
        if not fm or fm[3] != source_line(fm[1], int(fm[2])).strip():
            fail(f"--summary row {text!r}: the source says {source_line(fm[1], int(fm[2])) if fm else '?'}")
for f in functions:
    insns, rows_sum, share = totals.get(f["name"], [None, None, None])
    if insns != f["insns"] or rows_sum != f["insns"]:
        fail(f"--summary of {f['name']}: {insns} instructions, rows add up to {rows_sum}")
    own = os.path.basename(files[f["source"]["file"]]["name"])
    other = sum(1 for e in doc["lines"] if f["first"] <= e["asm"] <= f["last"]
                and os.path.basename(files[e["file"]]["name"]) != own)
    if abs(share - round(100.0 * other / f["insns"], 1)) > 0.051:
        fail(f"--summary of {f['name']}: {share}% from other files, the map says {other} of {f['insns']}")

# --- --function: the function's lines annotated exactly as in the whole
# annotated listing, then the data it names
full = run("-o", "-").stdout.split("\n")
with_blocks = {}  # listing line -> its text and the block after it
n = 0
for text in full:
    if text.startswith("#; ") or text == "#;":
        with_blocks[n].append(text)
    else:
        n += 1
        with_blocks[n] = [text]
pick = next(f for f in functions if f["name"] == "pick(int)")
got = run("--function=pick", "-o", "-").stdout.split("\n")
if got[0] != f"# A selection of the functions of {listing}: it may not assemble.":
    fail(f"--function: first line {got[0]!r}")
want = [t for k in range(pick["first"], pick["last"] + 1) for t in with_blocks[k]]
if got[1:1 + len(want)] != want:
    fail("--function=pick: the function differs from the annotated listing's")
rest = "\n".join(got[1 + len(want):])
for needed in ('"zero"', '"one"', '"two"', "_ZZ4pickiE5names:"):
    if needed not in rest:
        fail(f"--function=pick: the data lacks {needed}")
if any(f["mangled"] + ":" in got for f in functions if f is not pick):
    fail("--function=pick shows another function")
p = run("--function=picc", "-o", "-", status=1)
# "picc" is one edit from "pick", two from "twic(e)": the shorter name first.
if (p.stderr != "error: no function matches 'picc'; the closest: pick(int), int twice<int>(int), "
                "double twice<double>(double)\n" or p.stdout):
    fail(f"--function=picc: {p.stderr!r}")

# --- --view: instructions under their source lines, no directives
view = run("--view", "-o", "-").stdout.split("\n")
# A label line as the compiler wrote it, less clang's comment.
view_labels = {t.split("#")[0].rstrip() for t in view if t and not t.startswith(("#", "\t"))}
if view[0] != f"# A view of {listing} for reading: it does not assemble.":
    fail(f"--view: first line {view[0]!r}")
insns = 0
for text in view[1:]:
    if text == "# (no source line)":
        continue
    if text.startswith("# "):
        m = re.match(r"^# (\S+):(\d+):(?: (.*))?$", text)
        if not m or (m[3] or "") != source_line(m[1], int(m[2])).strip():
            fail(f"--view header {text!r}")
    elif text.startswith("\t."):
        if not re.match(r"^\t\.(string|quad|long|byte|value|zero|ascii|asciz)\b", text):
            fail(f"--view kept the directive {text!r}")
    elif text.startswith("\t"):
        insns += 1
    elif text and not text.split("#")[0].rstrip().endswith(":"):
        fail(f"--view line {text!r}")
if insns != sum(f["insns"] for f in functions):
    fail(f"--view shows {insns} instructions, the functions have {sum(f['insns'] for f in functions)}")
for f in functions:
    if f["mangled"] + ":" not in view_labels:
        fail(f"--view lacks {f['mangled']}:")
if '\t.string\t"zero"' not in view and '\t.asciz\t"zero"' not in view:
    fail("--view lacks the data pick names")

sys.exit(1 if failures else 0)
