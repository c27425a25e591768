#!/usr/bin/env bash
# Links planted by another user in a sticky directory anyone may write, in
# any component of an output's path: the kernel's protected_symlinks rule
# (a link there is followed only when it belongs to the caller or to the
# directory's owner) holds for every path the tool resolves itself: -o,
# --html, --json, the reports, --diff's outputs, --out-dir and the
# directories it makes, and the launcher's .sss. Each refusal names the
# path ("error: NAME", with --dwarf5 "error: NAME: Permission denied"), and
# nothing is written where the link leads. The caller's own links, and
# links of the directory's owner, are followed.
#
# Run as root, with links of nobody's; skipped elsewhere.
#
#   sticky_paths_test.sh BINARY
. "$(dirname "$0")/common.sh" "$1"
needs gcc
if [ "$(id -u)" != 0 ]; then
  echo "SKIPPED: needs root, to plant links of another user's"
  exit 77
fi
cd "$work" || exit 1
chmod 755 "$work"

printf 'int twice(int x) {\n    return x * 2;\n}\n' > prog.c
gcc -S -g -O1 prog.c -o prog.s || exit 1

# sticky/ as /tmp is; elsewhere/ where the links lead.
mkdir sticky elsewhere
chmod 1777 sticky
ln -s "$work/elsewhere" sticky/dlink
ln -s "$work/elsewhere" sticky/listings
ln -s "$work/elsewhere" sticky/mine
chown -h nobody sticky/dlink sticky/listings
# A sticky directory of nobody's own, where nobody's link is followed.
mkdir theirs
chmod 1777 theirs
chown nobody theirs
ln -s "$work/elsewhere" theirs/dlink
chown -h nobody theirs/dlink

# nothing_written WHAT: elsewhere/ must still be empty.
nothing_written() {
  [ -z "$(ls -A elsewhere)" ] || say "$1: written where the link leads: $(ls -A elsewhere)"
  rm -rf elsewhere/*
}

# Refused: ARGS | STATUS | MESSAGE
S=sticky/dlink
while IFS='|' read -r args want_status want_err; do
  # shellcheck disable=SC2086
  "$bin" $args >out.txt 2>err.txt
  status=$?
  [ "$status" = "$want_status" ] || say "$args: status $status, not $want_status"
  [ "$(cat err.txt)" = "$want_err" ] || say "$args: said [$(cat err.txt)], not [$want_err]"
  nothing_written "$args"
done <<EOF
-o $S/out.sss prog.s|1|error: $S/out.sss
--dwarf5 -o $S/out.sss prog.s|1|error: $S/out.sss: Permission denied
-o $S/deeper/out.sss prog.s|1|error: $S/deeper/out.sss
-o sticky/./dlink/../dlink/out.sss prog.s|1|error: sticky/./dlink/../dlink/out.sss
-o $work/$S/out.sss prog.s|1|error: $work/$S/out.sss
--html=$S/p.html prog.s|1|error: $S/p.html
--dwarf5 --html=$S/p.html prog.s|1|error: $S/p.html: Permission denied
--json=$S/m.json prog.s|1|error: $S/m.json
--list-functions -o $S/f.txt prog.s|1|error: $S/f.txt
--summary -o $S/s.txt prog.s|1|error: $S/s.txt
--view -o $S/v.txt prog.s|1|error: $S/v.txt
--function=twice -o $S/t.sss prog.s|1|error: $S/t.sss
--diff -o $S/d.txt prog.s prog.s|2|error: $S/d.txt
--diff --json=$S/d.json prog.s prog.s|2|error: $S/d.json
EOF

# Followed: the caller's own link, and one of the directory's owner.
for out in sticky/mine/out.sss theirs/dlink/out.sss; do
  "$bin" -o "$out" prog.s 2>err.txt || say "-o $out: status $? [$(cat err.txt)]"
  [ -s elsewhere/out.sss ] || say "-o $out: not written where the link leads"
  rm -rf elsewhere/*
done

# The launcher: --out-dir through the link, a directory it would make
# beyond it, and the .sss of an object reached through it. One warning
# each; the build's status stays 0.
launch() {  # launch WHAT WANT_WARNING ARGS...
  local what=$1 want=$2
  shift 2
  "$bin" --launch "$@" 2>err.txt
  status=$?
  [ "$status" = 0 ] || say "$what: status $status"
  [ "$(cat err.txt)" = "$want" ] || say "$what: said [$(cat err.txt)], not [$want]"
}
launch "--out-dir through the link" \
  "weavasm: warning: no annotated listing sticky/listings/prog.sss: sticky/listings: Permission denied" \
  --out-dir=sticky/listings -- gcc -c prog.c -o prog.o
nothing_written "--out-dir through the link"
mkdir obj
launch "--out-dir beyond the link" \
  "weavasm: warning: no annotated listing $S/new/obj/prog.sss: $S/new/obj: Permission denied" \
  --out-dir=$S/new -- gcc -c prog.c -o obj/prog.o
[ -e elsewhere/new ] && say "--out-dir beyond the link: made elsewhere/new"
nothing_written "--out-dir beyond the link"
rm -f obj/prog.o
# The compiler follows the link to write the object (unless the kernel's
# own rule is on); the listing beside it is refused.
if gcc -c prog.c -o $S/probe.o 2>/dev/null; then
  rm -f elsewhere/probe.o
  launch "an object through the link" \
    "weavasm: warning: no annotated listing $S/prog.sss: $S: Permission denied" \
    -- gcc -c prog.c -o $S/prog.o
  [ -e elsewhere/prog.sss ] && say "an object through the link: its listing was written there"
  rm -rf elsewhere/*
else
  echo "SKIPPED for an object through the link: the kernel refuses the compiler's own write (protected_symlinks)"
fi
# And followed where it is the caller's.
"$bin" --launch --out-dir=sticky/mine -- gcc -c prog.c -o prog.o 2>err.txt || say "--out-dir through my link: status $?"
[ -s elsewhere/prog.sss ] || say "--out-dir through my link: no listing [$(cat err.txt)]"

exit "$fail"
