#!/usr/bin/env bash
# The binary at a terminal (a pseudo-terminal, through on_terminal.py) and
# the same run into files: a person is told more (the first 20 diagnostics
# and a count, why an error stopped the run, a hint for --dwarf5), a file
# gets the bytes it always got, and the annotated listing is the same
# either way; and the views and the comparison are in colour at a terminal
# only.
#
#   terminal_test.sh BINARY
. "$(dirname "$0")/common.sh" "$1"
needs python3
examples=$(cd "$here/../../examples" && pwd)
cd "$work" || exit 1
cp "$examples/hello.c" "$examples/hello.s" .
on_terminal() { python3 "$here/on_terminal.py" "$@"; }

hint='weavasm: hint: this listing was written by gcc 11+ or clang: try --dwarf5'
file0='004: '"'"'.file'"'"': invalid format: open file name: "\t.file 0 "." "hello.c""'
# 1752 .loc lines that name no file, after a .file line that only --dwarf5
# reads: 1,753 messages, as a clang listing without --dwarf5 gave.
awk 'BEGIN { print "\t.file 0 \".\" \"hello.c\""; for (i = 0; i < 1752; i++) print "\t.loc 9 1" }' > flood.s
flood_line() { printf '%03d: '"'"'.loc'"'"': invalid format: wrong file number: "\t.loc 9 1"\n' "$1"; }
{ printf '001: '"'"'.file'"'"': invalid format: open file name: "\t.file 0 "." "hello.c""\n'
  for i in $(seq 2 1753); do flood_line "$i"; done; } > flood-file.txt
{ head -n 20 flood-file.txt; printf '\xe2\x80\xa6 and 1,733 more\n%s\n' "$hint"; } > flood-terminal.txt

# name|arguments|status|standard error at a terminal|into a file (printf formats)
while IFS='|' read -r name args want_status on_tty into_file; do
  read -ra argv <<< "$args"
  for where in err none; do
    rm -f hello.sss flood.sss
    on_terminal "$where" out.txt err.txt -- "$bin" "${argv[@]}"
    status=$?
    [ "$status" = "$want_status" ] || say "$name ($where): status $status, not $want_status"
    if [ "$where" = err ]; then want=$on_tty; else want=$into_file; fi
    case "$want" in
      @*) cp "${want#@}" want.txt ;;
      *) printf "$want" > want.txt ;;
    esac
    cmp -s want.txt err.txt || say "$name ($where): standard error differs: $(diff want.txt err.txt | head -5)"
    [ -s out.txt ] && say "$name ($where): standard output: $(head -c 200 out.txt)"
    case "$name" in
      hello*) cmp -s "$examples/hello.sss" hello.sss || say "$name ($where): hello.sss differs from examples/hello.sss" ;;
    esac
  done
done <<EOF
hello|hello.s|0|$file0\n$hint\n|$file0\n
hello_dwarf5|--dwarf5 hello.s|0||
flood|flood.s|0|@flood-terminal.txt|@flood-file.txt
missing|nothere.s|1|error: nothere.s: No such file or directory\n|error: nothere.s\n
object|foo.o|1|error: foo.o: extension is not .s or .ss\n|error: foo.o\n
EOF

# Colour where standard output is a terminal: the views and the comparison
# get escapes there, and without them are the text a file gets; a file or
# pipe never gets one under auto, nor does the annotated listing ever.
sed 's/movl\t$385, %esi/movl\t$386, %esi/' hello.s > hello2.s
strip_escapes() { sed 's/\x1b\[[0-9;]*m//g' "$1"; }
# name|environment|arguments|colour at the terminal (yes or no)
while IFS='|' read -r name env args want; do
  read -ra argv <<< "$args"
  env $env python3 "$here/on_terminal.py" out tty.txt err.txt -- "$bin" "${argv[@]}"
  env $env "$bin" "${argv[@]}" > file.txt 2>/dev/null
  "$bin" "${argv[@]}" 2>/dev/null | cat > pipe.txt
  has=no
  grep -q $'\x1b\\[' tty.txt && has=yes
  [ "$has" = "$want" ] || say "$name: colour at the terminal: $has, not $want"
  grep -q $'\x1b' file.txt pipe.txt && say "$name: an escape into a file or pipe"
  [ -s file.txt ] || say "$name: nothing written"
  strip_escapes tty.txt | cmp -s - file.txt || say "$name: without its colours the text differs from a file's"
done <<'CASES'
view||--dwarf5 --view hello.s|yes
view_no_color|NO_COLOR=1|--dwarf5 --view hello.s|no
view_dumb|TERM=dumb|--dwarf5 --view hello.s|no
selection||--dwarf5 --function=main hello.s|yes
diff||--dwarf5 --diff hello.s hello2.s|yes
diff_stat||--dwarf5 --diff-stat hello.s hello2.s|yes
annotated||--dwarf5 -o - hello.s|no
annotated_always||--dwarf5 --color=always -o - hello.s|no
functions||--dwarf5 --list-functions hello.s|no
CASES
python3 "$here/on_terminal.py" out tty.txt err.txt -- "$bin" --dwarf5 -o - hello.s
cmp -s tty.txt "$examples/hello.sss" || say "the annotated listing at a terminal differs from examples/hello.sss"

[ "$fail" = 0 ] && echo "terminal: ok"
exit $fail
