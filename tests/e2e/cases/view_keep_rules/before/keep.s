	.file	"keep.c"
	.text
	.globl	f
	.type	f, @function
f:
	.cfi_startproc
	movl	$1, %eax
	.set	.Lalias, .Ltable
	.set	.Lunused_alias, 4
	leaq	.Lalias(%rip), %rdx
1:
	decl	%eax
	jnz	1b
.Lunused:
# a comment

#APP
# 5 "keep.c" 1
	rdtsc
	.byte 0x90
# 0 "" 2
#NO_APP
	movl	.Lvalue(%rip), %ecx
	ret
	.cfi_endproc
	.size	f, .-f
	.section	.rodata
	.align 4
.Ltable:
	.long	1
	.long	2
.Lvalue:
	.long	3
.Lnot_named:
	.long	4
	.section	__ex_table,"a"
	.long	1b
	.text
	.ident	"hand"
