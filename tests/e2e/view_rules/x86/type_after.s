	.text
# -- Begin  main
	.globl	main
main:
..B1.1:
	movl	$msg, %edi
	call	puts
	xorl	%eax, %eax
	ret
	.type	main,@function
	.size	main,.-main
square:
	imull	%edi, %edi
	movl	%edi, %eax
	ret
	.type	square,@function
	.size	square,.-square
	.section	.rodata.str1.4, "aMS",@progbits,1
msg:
	.string	"hi"
