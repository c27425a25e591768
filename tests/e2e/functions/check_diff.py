#!/usr/bin/env python3
"""Checks weavasm --diff of two real listings against their objects.

    check_diff.py BINARY OLD.s OLD.o NEW.s NEW.o

Every function whose instructions differ between the objects (objdump's
mnemonics within each symbol's size, nm -S) or that one object lacks must
be reported, with its instruction counts on each side as objdump counts
them. Prints each failure; status 1 when there is one."""
import re
import subprocess
import sys

binary, old_s, old_o, new_s, new_o = sys.argv[1:6]
failures = []


def fail(text):
    failures.append(text)
    print("FAIL " + text)


def functions(obj):
    """name -> mnemonics of its instructions, as objdump shows them."""
    out = {}
    for text in subprocess.run(["nm", "-S", "--defined-only", obj], capture_output=True, text=True).stdout.splitlines():
        f = text.split()
        if len(f) != 4 or f[2] not in "TtWw":
            continue
        lo, hi = int(f[0], 16), int(f[0], 16) + int(f[1], 16)
        dump = subprocess.run(["objdump", "-d", "--no-show-raw-insn", "--disassemble=" + f[3], obj],
                              capture_output=True, text=True).stdout
        out[f[3]] = [m[2].split()[0] for t in dump.splitlines()
                     if (m := re.match(r"^\s*([0-9a-f]+):\t(.*)$", t)) and lo <= int(m[1], 16) < hi and m[2].strip()]
    return out


old_f, new_f = functions(old_o), functions(new_o)
p = subprocess.run([binary, "--dwarf5", "--diff", "--no-demangle", old_s, new_s], capture_output=True, text=True)
if p.returncode not in (0, 1) or p.stderr:
    fail(f"status {p.returncode}, stderr {p.stderr!r}")
reported = {}
for text in p.stdout.splitlines():
    if not text.startswith("@@ "):
        continue
    m = re.match(r"^@@ (\S+) @@  (?:-(\d+) \+(\d+)|added, \+(\d+)|removed, -(\d+)) insns$", text)
    if not m:
        fail(f"hunk header {text!r}")
        continue
    if m[2]:
        reported[m[1]] = (int(m[2]), int(m[3]))
    elif m[4]:
        reported[m[1]] = (None, int(m[4]))
    else:
        reported[m[1]] = (int(m[5]), None)
for name in sorted(set(old_f) | set(new_f)):
    want = (len(old_f[name]) if name in old_f else None, len(new_f[name]) if name in new_f else None)
    differs = old_f.get(name) != new_f.get(name)
    if differs and name not in reported:
        fail(f"{name} differs ({want}) and is not reported")
    if name in reported and reported[name] != want:
        fail(f"{name}: reported {reported[name]}, objdump counts {want}")
if (p.returncode == 1) != bool(reported):
    fail(f"status {p.returncode} with {len(reported)} hunks")
print(f"{len(reported)} of {len(set(old_f) | set(new_f))} functions reported")
sys.exit(1 if failures else 0)
