	.option nopic
	.attribute arch, "rv64i2p1_m2p0_a2p1_f2p2_d2p2_c2p0_zicsr2p0"
	.text
	.align	1
	.globl	pick
	.type	pick, @function
pick:
	li	a5,1
	bgtu	a0,a5,.L2
	lla	a4,.L4
	slli	a5,a0,2
	add	a5,a5,a4
	lw	a5,0(a5)
	add	a5,a5,a4
	jr	a5
	.section	.rodata
	.align	2
.L4:
	.word	.L5-.L4
	.word	.L6-.L4
	.text
.L5:
	lui	a5,%hi(.LC0)
	addi	a0,a5,%lo(.LC0)
	ret
.L6:
	.option	push
	.option	norvc
	.insn	r 0x33, 0, 0, a0, a1, a2
	.option	pop
	ret
.L2:
	lw	a0,counter
	ret
	.size	pick, .-pick
	.section	.srodata,"a"
.LC0:
	.string	"hi"
	.section	.sbss,"aw",@nobits
	.align	2
	.type	counter, @object
	.size	counter, 4
counter:
	.zero	4
	.section	.note.GNU-stack,"",@progbits
