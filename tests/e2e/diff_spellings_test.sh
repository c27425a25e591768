#!/usr/bin/env bash
# --diff takes spellings of one instruction as equal, and only those: for
# each pair below, GNU as decides (the same bytes, or not, in the mode
# named), and a comparison of two listings that differ in that spelling
# alone must agree: no change where the bytes are the same, a change where
# they differ. The pairs are the table the manual documents, and near
# misses.
#
#   diff_spellings_test.sh BINARY
. "$(dirname "$0")/common.sh" "$1"
needs as objcopy cmp
# MODE|OLD|NEW: one instruction each; a jump's target is the label after it.
pairs=(
  '64|ret|retq' '32|ret|retl' '64|call 1f|callq 1f' '32|call 1f|calll 1f' '64|call *%rax|callq *%rax'
  '64|jmp *%rax|jmpq *%rax' '32|jmp *%eax|jmpl *%eax' '64|push %rbp|pushq %rbp' '32|push %ebp|pushl %ebp'
  '64|pop %rbp|popq %rbp' '32|pop %ebp|popl %ebp' '64|leave|leaveq' '32|leave|leavel' '64|pushf|pushfq'
  '32|pushf|pushfl' '64|popf|popfq' '32|popf|popfl'
  '64|shll $2, %eax|sall $2, %eax' '64|shlb %cl, %al|salb %cl, %al' '64|shlw $3, %ax|salw $3, %ax'
  '64|shlq %rax|salq %rax' '64|shl %eax|sal %eax'
  '64|rep stosq|repz stosq' '64|rep stosq|repe stosq' '64|repne scasb|repnz scasb' '64|rep ret|repz retq'
  '64|loope 1f|loopz 1f' '64|loopne 1f|loopnz 1f'
  '64|jb 1f|jc 1f' '64|jb 1f|jnae 1f' '64|jae 1f|jnb 1f' '64|jae 1f|jnc 1f' '64|je 1f|jz 1f' '64|jne 1f|jnz 1f'
  '64|jbe 1f|jna 1f' '64|ja 1f|jnbe 1f' '64|jp 1f|jpe 1f' '64|jnp 1f|jpo 1f' '64|jl 1f|jnge 1f' '64|jge 1f|jnl 1f'
  '64|jle 1f|jng 1f' '64|jg 1f|jnle 1f'
  '64|setb %al|setc %al' '64|setae %al|setnb %al' '64|sete %al|setz %al' '64|setne %al|setnz %al'
  '64|setbe %al|setna %al' '64|seta %al|setnbe %al' '64|setp %al|setpe %al' '64|setnp %al|setpo %al'
  '64|setl %al|setnge %al' '64|setge %al|setnl %al' '64|setle %al|setng %al' '64|setg %al|setnle %al'
  '64|cmovb %edx, %eax|cmovnael %edx, %eax' '64|cmovae %rdx, %rax|cmovncq %rdx, %rax'
  '64|cmove %dx, %ax|cmovzw %dx, %ax' '64|cmovne %edx, %eax|cmovnzl %edx, %eax'
  '64|cmovl %edx, %eax|cmovll %edx, %eax' '64|cmovl %rdx, %rax|cmovngeq %rdx, %rax'
  '64|cmovge %edx, %eax|cmovnll %edx, %eax' '64|cmovle %edx, %eax|cmovngl %edx, %eax'
  '64|cmovg %edx, %eax|cmovnlel %edx, %eax' '64|cmovp %edx, %eax|cmovpel %edx, %eax'
  '64|cmovnp %edx, %eax|cmovpol %edx, %eax' '64|cmova %edx, %eax|cmovnbel %edx, %eax'
  '64|cmovbe %edx, %eax|cmovnal %edx, %eax'
  '64|lock xaddl %eax, (%rdx)|lock xaddl %eax,(%rdx)' '64|notrack jmp *%rax|notrack jmpq *%rax'
  # Near misses.
  '64|jb 1f|jbe 1f' '64|jl 1f|jle 1f' '64|jae 1f|ja 1f' '64|jp 1f|jnp 1f' '64|jg 1f|jge 1f'
  '64|setl %al|setle %al' '64|sets %al|setns %al' '64|cmovl %edx, %eax|cmovle %edx, %eax'
  '64|cmovll %edx, %eax|cmovlel %edx, %eax' '64|cmovlw %dx, %ax|cmovll %edx, %eax'
  '64|pushw $1|pushq $1' '64|iret|iretq' '64|rep ret|ret' '64|notrack jmp *%rax|jmp *%rax'
  '64|lock addl $1, (%rax)|addl $1, (%rax)' '64|sarl $2, %eax|shll $2, %eax' '64|shrl $2, %eax|shll $2, %eax'
  '64|loope 1f|loopne 1f' '64|jmp *%rax|call *%rax' '64|rep stosq|repne stosq'
)
func() {  # NAME INSTRUCTION: a function of one instruction
  printf '\t.globl\t%s\n\t.type\t%s, @function\n%s:\n\t%s\n1:\n\t.size\t%s, .-%s\n' "$1" "$1" "$1" "$2" "$1" "$1"
}
: > "$work/old.s"
: > "$work/new.s"
declare -A want
n=0
for p in "${pairs[@]}"; do
  IFS='|' read -r mode a b <<<"$p"
  n=$((n + 1))
  for side in a b; do
    printf '\t.text\n\t%s\n1:\n' "${!side}" > "$work/one.s"
    as "--$mode" -o "$work/one.o" "$work/one.s" 2>"$work/as.txt" || { say "as --$mode cannot assemble '${!side}': $(cat "$work/as.txt")"; continue 2; }
    objcopy -O binary -j .text "$work/one.o" "$work/$side.bin"
  done
  if cmp -s "$work/a.bin" "$work/b.bin"; then want[f$n]=same; else want[f$n]=different; fi
  func "f$n" "$a" >> "$work/old.s"
  func "f$n" "$b" >> "$work/new.s"
done
"$bin" --diff-stat --no-demangle "$work/old.s" "$work/new.s" > "$work/stat.txt" 2>"$work/err.txt"
status=$?
[ "$status" = 1 ] || say "status $status (the near misses differ)"
[ -s "$work/err.txt" ] && say "messages: $(head -n 3 "$work/err.txt")"
n=0
for p in "${pairs[@]}"; do
  n=$((n + 1))
  [ -n "${want[f$n]:-}" ] || continue
  got=same
  grep -qE "^ *[0-9]+ +[0-9]+ +[-+]?[0-9]+  f$n\$" "$work/stat.txt" && got=different
  [ "$got" = "${want[f$n]}" ] || say "'${p#*|}': as says ${want[f$n]}, --diff says $got"
done
[ "$fail" = 0 ] && echo "diff spellings: ok ($n pairs)"
exit "$fail"
