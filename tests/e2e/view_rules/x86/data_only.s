	.file	"d.c"
	.text
	.globl	my_own_address
	.data
	.align 4
	.type	my_own_address, @object
	.size	my_own_address, 4
my_own_address:
	.long	7
	.globl	ptr
	.section	.data.rel.local,"aw"
	.align 8
	.type	ptr, @object
	.size	ptr, 8
ptr:
	.quad	my_own_address
	.local	hidden
	.comm	hidden,4,4
	.comm	shared,8,8
	.section	.rodata
.Lnot_named:
	.long	9
	.ident	"GCC"
	.section	.note.GNU-stack,"",@progbits
