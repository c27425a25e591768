	.file	"n.c"
	.file 1 "n.c"
/* A comment of a vendor's compiler,
   over two lines. */
	.text
	.globl	spin
	.type	spin, @function
spin:
	.cfi_startproc
#APP
# 3 "n.c" 1
	.loc 1 3 5
again:
	pause
	jmp	again
# 0 "" 2
#NO_APP
	ret
	.cfi_endproc
	.size	spin, .-spin
	.section	.note.gnu.property,"a"
	.align 8
	.long	1f - 0f
	.long	4f - 1f
	.long	5
0:
	.string	"GNU"
1:
	.align 8
	.long	0xc0000002
	.long	3f - 2f
2:
	.long	0x3
3:
	.align 8
4:
	.section	.note.GNU-stack,"",@progbits
