	.arch armv7-a
	.eabi_attribute 28, 1
	.fpu vfpv3-d16
	.syntax unified
	.text
	.align	2
	.global	greet
	.arm
	.type	greet, %function
greet:
	.fnstart
	@ args = 0, pretend = 0, frame = 0
	@ frame_needed = 0, uses_anonymous_args = 0
	movw	r0, #:lower16:.LC0
	movt	r0, #:upper16:.LC0
	ldr	r1, .L3
	cmp	r1, #0
	beq	.L2
	.inst	0xe7ffdefe
.L2:
	bx	lr
.L4:
	.align	2
.L3:
	.word	table
	.fnend
	.size	greet, .-greet
	.global	greet2
	.thumb_set greet2,greet
	.global	table
	.data
	.align	2
	.type	table, %object
	.size	table, 8
table:
	.word	1
	.word	2
	.section	.rodata.str1.4,"aMS",%progbits,1
	.align	2
.LC0:
	.ascii	"hi\000"
	.section	.note.GNU-stack,"",%progbits
