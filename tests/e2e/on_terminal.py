#!/usr/bin/env python3
"""Runs a command with some of its output streams on pseudo-terminals, as a
person at a terminal would run it, and saves what each stream received.

    on_terminal.py STREAMS OUT_FILE ERR_FILE -- COMMAND [ARG]...

STREAMS is "out", "err", "both" or "none": the streams that get a terminal of
their own (raw, so that the bytes saved are the bytes written); the others go
to plain files. Standard input is /dev/null. Exits with the command's status.
"""
import os
import select
import subprocess
import sys
import tty


def main():
    streams, out_file, err_file = sys.argv[1:4]
    if sys.argv[4] != "--":
        sys.exit("usage: on_terminal.py STREAMS OUT_FILE ERR_FILE -- COMMAND [ARG]...")
    command = sys.argv[5:]
    wanted = {"out": ["out"], "err": ["err"], "both": ["out", "err"], "none": []}[streams]
    files = {"out": out_file, "err": err_file}
    masters, ends, received = {}, {}, {}
    for name in ("out", "err"):
        if name in wanted:
            master, slave = os.openpty()
            tty.setraw(slave)
            masters[master] = name
            ends[name] = slave
            received[name] = b""
        else:
            ends[name] = open(files[name], "wb")
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=ends["out"], stderr=ends["err"])
    for name in ("out", "err"):
        if name in wanted:
            os.close(ends[name])
        else:
            ends[name].close()
    # Read while it writes: a terminal holds only a few kilobytes.
    open_masters = set(masters)
    while open_masters:
        ready, _, _ = select.select(list(open_masters), [], [], 0.1)
        for m in ready:
            try:
                data = os.read(m, 65536)
            except OSError:  # the last writer closed it
                data = b""
            if data:
                received[masters[m]] += data
            else:
                open_masters.discard(m)
        if not ready and child.poll() is not None:
            break
    status = child.wait()
    for m, name in masters.items():
        with open(files[name], "wb") as f:
            f.write(received[name])
        os.close(m)
    sys.exit(status)


main()
