	.file	"sq.c"
	.text
	.globl	square
	.type	square, @function
square:
	.file 1 "sq.c"
	.loc 1 2 1
	.loc 1 3 5
	movl	%edi, %eax
	imull	%edi, %eax
	.loc 1 4 1
	ret
	.size	square, .-square
