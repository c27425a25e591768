	.file	"x.c"
	.text
	.file 1 "x.c"
	.globl	f
	.type	f, @function
f:
	.loc 1 2 0
	movl	$1, %eax
	.loc 1 3 0
	addl	$2, %eax
	.loc 1 2 0
	ret
	.size	f, .-f
	.globl	g
	.type	g, @function
g:
	.loc 1 6 0
	movl	$3, %eax
	.loc 1 8 0
	ret
	.size	g, .-g
