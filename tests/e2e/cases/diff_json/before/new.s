	.file	"src.c"
	.text
	.globl	f
	.type	f, @function
f:
	.file 1 "src.c"
	.loc 1 2 1
	pushq	%rbp
	.loc 1 3 5
	leal	1(%rdi),%eax
	jmp	.L9
.L9:
	.loc 1 4 5
	sall	%eax
	.loc 1 5 1
	popq	%rbp
	ret
	.size	f, .-f
	.globl	h
	.type	h, @function
h:
	.loc 1 7 13
	movl	$1, %eax
	ret
	.size	h, .-h
