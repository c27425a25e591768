	.file	"src.c"
	.text
	.globl	f
	.type	f, @function
f:
	.file 1 "src.c"
	.loc 1 2 1
	pushq	%rbp
	.loc 1 3 5
	leal	1(%rdi), %eax
	jmp	.L5
.L5:
	.loc 1 4 5
	addl	%eax,   %eax
	.loc 1 5 1
	popq	%rbp
	ret
	.size	f, .-f
	.globl	g
	.type	g, @function
g:
	.loc 1 6 13
	xorl	%eax,   %eax
	ret
	.size	g, .-g
