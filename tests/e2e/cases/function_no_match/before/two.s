	.file	"two.c"
	.text
	.globl	one
	.type	one, @function
one:
	.file 1 "two.c"
	.loc 1 2 1
	movl	$1, %eax
	.loc 1 4 1
	ret
	.size	one, .-one
	.section	.rodata
.LC0:
	.string	"two"
	.text
	.globl	two
	.type	two, @function
two:
	.loc 1 7 1
	leaq	.LC0(%rip), %rax
	.loc 1 9 1
	ret
	.size	two, .-two
